-- Ardour headless (ardour7-lua, the dummy backend) with corvantine.vst3:
--   CORV_CASE=pan     a stereo bus with noise into the VST3 panner, x automated
--                     from 0 to 511 over two seconds (CORV_EXPORT/pan.wav)
--   CORV_CASE=fold    a 5.1 bus with noise into the VST3 fold-down (fold.wav)
--   CORV_CASE=save    the panner with x set to 0, the session saved (saved.wav)
--   CORV_CASE=reload  that session opened again and exported (reloaded.wav)
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local session = dofile(here .. "ardour_session.lua")
local VST3 = ARDOUR.PluginType.VST3
local panner = "Corvantine surround panner"
local case = os.getenv("CORV_CASE")

if case == "reload" then
  AudioEngine:set_backend("None (Dummy)", "", "")
  assert(load_session(os.getenv("CORV_SESSION"), "corvantine"), "cannot open the saved session")
  session.export_and_quit(function() end, "reloaded", Session:nominal_sample_rate())
  return
end

local rate = session.open()
if case == "fold" then
  session.export_and_quit(function()
    local fold = session.noise_into("Fold", "Corvantine 5.1 fold-down", "Corvantine 5.1 fold-down", VST3, 6)
    local streams = fold:to_insert():natural_input_streams():n_audio()
    assert(streams == 6, "the fold-down takes " .. streams .. " channels")
  end, "fold", rate)
elseif case == "save" then
  session.export_and_quit(function()
    local pan = session.noise_into("Pan", panner, panner, VST3)
    assert(ARDOUR.LuaAPI.set_processor_param(pan, 0, 0), "cannot set x")
  end, "saved", rate, function() Session:save_state("", false, false, false, false, false) end)
else
  session.export_and_quit(function()
    local pan = session.noise_into("Pan", panner, panner, VST3)
    -- x is the first parameter; Ardour shows it in the plug-in's own range.
    local descriptor = session.automate(pan, 0, 0, 511, 2 * rate)
    assert(descriptor.lower == 0 and descriptor.upper == 511, "x is not 0..511")
  end, "pan", 2 * rate)
end
