-- Ardour headless (ardour7-lua, the dummy backend): a stereo bus with a noise
-- generator and an Lt/Rt plug-in (the 5.1 decoder LV2, or the one CORV_URI and
-- CORV_NAME name), exported as a WAV (the master's pair).
-- CORV_SESSION and CORV_EXPORT name the folders.
local session_dir = os.getenv("CORV_SESSION")
local export_dir = os.getenv("CORV_EXPORT")
local uri = os.getenv("CORV_URI") or "urn:corvantine:decode51"
local name = os.getenv("CORV_NAME") or "Corvantine matrix decoder (5.1 out)"
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(session_dir, "corvantine", 48000), "no session")
local rate = Session:nominal_sample_rate()

-- Everything the script holds of the session (routes, plug-ins, the export)
-- lives in this function, and is collected before the session closes: Lua
-- objects collected after close_session free the session's parts a second time
-- (a crash at exit, now and then, on a loaded machine).
local function build_and_export()
  local routes = Session:new_audio_route(2, 2, nil, 1, "Decode", ARDOUR.PresentationInfo.Flag.AudioBus,
                                         ARDOUR.PresentationInfo.max_order)
  local route = nil
  for r in routes:iter() do route = r end
  assert(route, "no bus")
  route:add_processor_by_index(ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise"), 0, nil, true)
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
  assert(not plugin:isnil(), "Ardour cannot load " .. uri)
  route:add_processor_by_index(plugin, 1, nil, true)
  local decoder = route:nth_plugin(1)
  assert(decoder:name() == name, "the second plug-in is " .. decoder:name())

  local export = Session:simple_export()
  export:set_folder(export_dir)
  export:set_name("decode")
  export:set_range(0, rate)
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
