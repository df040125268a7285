-- Ardour headless (ardour7-lua, the dummy backend): a stereo bus with a noise
-- generator and the corvantine LV2, x automated from 0 to 511 over two seconds,
-- exported as a WAV. CORV_SESSION and CORV_EXPORT name the folders.
local session_dir = os.getenv("CORV_SESSION")
local export_dir = os.getenv("CORV_EXPORT")
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(session_dir, "corvantine", 48000), "no session")
local rate = Session:nominal_sample_rate()

-- Everything the script holds of the session (routes, plug-ins, the export)
-- lives in this function, and is collected before the session closes: Lua
-- objects collected after close_session free the session's parts a second time
-- (a crash at exit, now and then, on a loaded machine).
local function build_and_export()
  local routes = Session:new_audio_route(2, 2, nil, 1, "Pan", ARDOUR.PresentationInfo.Flag.AudioBus,
                                         ARDOUR.PresentationInfo.max_order)
  local route = nil
  for r in routes:iter() do route = r end
  assert(route, "no bus")
  route:add_processor_by_index(ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise"), 0, nil, true)
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:corvantine:pan", ARDOUR.PluginType.LV2, "")
  assert(not plugin:isnil(), "Ardour cannot load urn:corvantine:pan")
  route:add_processor_by_index(plugin, 1, nil, true)
  local pan = route:nth_plugin(1)
  assert(pan:name() == "Corvantine surround panner", "the second plug-in is " .. pan:name())

  -- x (control 0) from the left edge to the right edge.
  local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation(pan, 0)
  assert(descriptor.lower == 0 and descriptor.upper == 511, "x is not 0..511")
  control_list:add(Temporal.timepos_t(0), 0, false, true)
  control_list:add(Temporal.timepos_t(2 * rate), 511, false, true)
  pan:to_insert():to_automatable()
     :automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
     :set_automation_state(ARDOUR.AutoState.Play)

  local export = Session:simple_export()
  export:set_folder(export_dir)
  export:set_name("pan")
  export:set_range(0, 2 * rate)
  assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")  -- "WAV @ session-rate"
  assert(export:run_export(), "the export failed")
end

build_and_export()
-- The engine's thread still winds the export down (it stops freewheeling and
-- re-activates the plug-ins) after run_export returns; tearing the session
-- down meanwhile frees what that thread still uses.
for _ = 1, 100 do
  if not Session:transport_rolling() and not AudioEngine:freewheeling() then break end
  ARDOUR.LuaAPI.usleep(20000)
end
ARDOUR.LuaAPI.usleep(200000)
collectgarbage()
collectgarbage()
close_session()
quit()
