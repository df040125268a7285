-- Ardour headless (ardour7-lua, the dummy backend): a stereo bus with a noise
-- generator and an Lt/Rt plug-in (the 5.1 decoder LV2, or the one CORV_URI and
-- CORV_NAME name), exported as a WAV (the master's pair, CORV_EXPORT/decode.wav).
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local session = dofile(here .. "ardour_session.lua")
local uri = os.getenv("CORV_URI") or "urn:corvantine:decode51"
local name = os.getenv("CORV_NAME") or "Corvantine matrix decoder (5.1 out)"
local rate = session.open()

session.export_and_quit(function() session.noise_into("Decode", uri, name) end, "decode", rate)
