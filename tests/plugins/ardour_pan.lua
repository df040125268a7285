-- Ardour headless (ardour7-lua, the dummy backend): a stereo bus with a noise
-- generator and the corvantine LV2, x automated from 0 to 511 over two seconds,
-- exported as a WAV (CORV_EXPORT/pan.wav).
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local session = dofile(here .. "ardour_session.lua")
local rate = session.open()

session.export_and_quit(function()
  local pan = session.noise_into("Pan", "urn:corvantine:pan", "Corvantine surround panner")
  -- x (control 0) from the left edge to the right edge.
  local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation(pan, 0)
  assert(descriptor.lower == 0 and descriptor.upper == 511, "x is not 0..511")
  control_list:add(Temporal.timepos_t(0), 0, false, true)
  control_list:add(Temporal.timepos_t(2 * rate), 511, false, true)
  pan:to_insert():to_automatable()
     :automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
     :set_automation_state(ARDOUR.AutoState.Play)
end, "pan", 2 * rate)
