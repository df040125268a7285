-- Ardour headless (ardour7-lua, the dummy backend): a stereo bus with a noise
-- generator and the corvantine LV2, x automated from 0 to 511 over two seconds,
-- exported as a WAV (CORV_EXPORT/pan.wav).
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local session = dofile(here .. "ardour_session.lua")
local rate = session.open()

session.export_and_quit(function()
  local pan = session.noise_into("Pan", "urn:corvantine:pan", "Corvantine surround panner")
  -- x (control 0) from the left edge to the right edge.
  local descriptor = session.automate(pan, 0, 0, 511, 2 * rate)
  assert(descriptor.lower == 0 and descriptor.upper == 511, "x is not 0..511")
end, "pan", 2 * rate)
