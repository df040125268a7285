# GoogleTest built from the distribution's sources, for the builds that have no
# installed copy for their target (the Windows cross-build, the WebAssembly
# build). Gives GTest::gtest, GTest::gtest_main and GTest::gmock.
macro(corv_googletest_from_source)
  set(CORV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest's source folder, built for the Windows and WebAssembly tests (Debian: the googletest package)")
  if(NOT EXISTS ${CORV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${CORV_GTEST_SOURCE_DIR}: install the googletest package "
                        "(scripts/setup) or set -DCORV_GTEST_SOURCE_DIR=<folder>")
  endif()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${CORV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endmacro()

# corv_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT s])
# Natively every test case becomes its own CTest test; in the Windows build the
# program is one CTest test, run under Wine by the cross-compiling emulator; in
# the WebAssembly build it is one file of JavaScript, run in node (wasm_NAME).
function(corv_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(WIN32)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  elseif(EMSCRIPTEN)
    set_target_properties(${T_NAME} PROPERTIES SUFFIX .js)
    target_link_options(${T_NAME} PRIVATE -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
                        -sEXIT_RUNTIME=1 -sTOTAL_STACK=1048576)
    find_program(CORV_NODE node REQUIRED)
    add_test(NAME wasm_${T_NAME} COMMAND ${CORV_NODE} $<TARGET_FILE:${T_NAME}> --gtest_color=no)
    set_tests_properties(wasm_${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()

# The portable floors' one test program, its sources mirroring the tree: the
# same cases natively, under Wine and in node hold every build to the same bytes.
function(corv_portable_tests)
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/core/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/engine/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/render/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/resources/*.cpp)
  corv_add_gtest(NAME core_tests SOURCES ${sources} LIBS corv_editor corv_files corv_wav)
endfunction()
