-- What the Ardour headless scripts share: a session on the dummy backend, a
-- stereo bus with a noise generator and one LV2, and the session's WAV export,
-- closed so that Ardour's teardown finds nothing still in use.
-- CORV_SESSION and CORV_EXPORT name the folders.
local M = {}

function M.open()
  AudioEngine:set_backend("None (Dummy)", "", "")
  assert(create_session(os.getenv("CORV_SESSION"), "corvantine", 48000), "no session")
  return Session:nominal_sample_rate()
end

-- A bus named `bus`: the noise, then the plug-in `uri`, which must call itself
-- `name`. Gives the plug-in's processor. `kind` is the plug-in's format (LV2
-- when not given; a VST3 is named by its name) and `channels` the bus's (2).
function M.noise_into(bus, uri, name, kind, channels)
  channels = channels or 2
  local routes = Session:new_audio_route(channels, channels, nil, 1, bus, ARDOUR.PresentationInfo.Flag.AudioBus,
                                         ARDOUR.PresentationInfo.max_order)
  local route = nil
  for r in routes:iter() do route = r end
  assert(route, "no bus")
  route:add_processor_by_index(ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise"), 0, nil, true)
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, kind or ARDOUR.PluginType.LV2, "")
  assert(not plugin:isnil(), "Ardour cannot load " .. uri)
  route:add_processor_by_index(plugin, 1, nil, true)
  local processor = route:nth_plugin(1)
  assert(processor:name() == name, "the second plug-in is " .. processor:name())
  return processor
end

-- Automates the plug-in's parameter `index` (x is 0) from `from` at the start
-- to `to` after `samples`, played back; gives the parameter's descriptor.
function M.automate(processor, index, from, to, samples)
  local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation(processor, index)
  control_list:add(Temporal.timepos_t(0), from, false, true)
  control_list:add(Temporal.timepos_t(samples), to, false, true)
  processor:to_insert():to_automatable()
     :automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, index), false)
     :set_automation_state(ARDOUR.AutoState.Play)
  return descriptor
end

-- Runs `build` (which sets the session up), exports `samples` from the start to
-- CORV_EXPORT/`file`.wav, then closes the session and quits. Everything the
-- script holds of the session lives in build and this function and is collected
-- before the session closes: Lua objects collected after close_session free the
-- session's parts a second time. The engine's thread still winds the export
-- down (it stops freewheeling and re-activates the plug-ins) after run_export
-- returns, so the teardown waits for it. `after`, when given, runs once the
-- export has wound down (to save the session as it sounded).
function M.export_and_quit(build, file, samples, after)
  local function export()
    build()
    local export = Session:simple_export()
    export:set_folder(os.getenv("CORV_EXPORT"))
    export:set_name(file)
    export:set_range(0, samples)
    assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")  -- "WAV @ session-rate"
    assert(export:run_export(), "the export failed")
  end
  export()
  for _ = 1, 100 do
    if not Session:transport_rolling() and not AudioEngine:freewheeling() then break end
    ARDOUR.LuaAPI.usleep(20000)
  end
  ARDOUR.LuaAPI.usleep(200000)
  if after then after() end
  collectgarbage()
  collectgarbage()
  close_session()
  quit()
end

return M
