# add_project_test(NAME name LABELS l1 [l2...] SOURCES s1 ... [LIBS lib...] [TIMEOUT seconds]
#                  [NETNS] [XVFB [SCREEN WxH] [WINDOW_MANAGER]])
# One GoogleTest program becomes one ctest test carrying the given labels
# (unit, integration, gui, plus the area). NETNS runs it in a network
# namespace of its own with only loopback up. XVFB runs it on a virtual X
# display of its own (24-bit colour, SCREEN pixels, 1280x1024 by default)
# that outlives the programs the test starts, for tests of real windows;
# WINDOW_MANAGER puts openbox on that display, as on a desktop.
function(add_project_test)
  cmake_parse_arguments(T "NETNS;XVFB;WINDOW_MANAGER" "NAME;TIMEOUT;SCREEN" "LABELS;SOURCES;LIBS"
                        ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_SCREEN)
    set(T_SCREEN 1280x1024)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  if(T_NETNS)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-in-netns.sh
                     $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  elseif(T_XVFB)
    set(window_manager)
    if(T_WINDOW_MANAGER)
      set(window_manager ${PROJECT_SOURCE_DIR}/tests/support/with-window-manager.sh)
    endif()
    add_test(NAME ${T_NAME}
             COMMAND xvfb-run -a -s "-screen 0 ${T_SCREEN}x24 -noreset" ${window_manager}
                     $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()

# add_gui_test(NAME name LABELS area... SOURCES s1 ... [LIBS lib...] [TIMEOUT seconds]
#              [PROGRAM] [WINDOW_MANAGER])
# A test of real windows under Xvfb, its pictures in the build's
# gui-artefacts folder. By default the program's windows in the test's own
# process over the recording engine stand-in, with the shipped resources.
# PROGRAM: the built Varnistrale started as its own process from bin/ and
# driven with xdotool, on a 1280x800 display, over the shared program
# fixture. WINDOW_MANAGER: openbox manages the test's windows.
function(add_gui_test)
  cmake_parse_arguments(G "PROGRAM;WINDOW_MANAGER" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  set(window_manager)
  if(G_WINDOW_MANAGER)
    set(window_manager WINDOW_MANAGER)
  endif()
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 180)
  endif()
  set(gui ${PROJECT_SOURCE_DIR}/tests/gui)
  if(G_PROGRAM)
    add_project_test(NAME ${G_NAME} LABELS gui program ${G_LABELS} XVFB SCREEN 1280x800
                     ${window_manager} TIMEOUT ${G_TIMEOUT}
                     SOURCES ${G_SOURCES} ${gui}/program/program_fixture.cpp
                             ${gui}/program/desktop_tools.cpp
                     LIBS test_peers test_trace_file ${G_LIBS})
    target_compile_definitions(${G_NAME} PRIVATE PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin"
                               SHIPPED_BRAND="${PROJECT_SOURCE_DIR}/resources/Settings.xrc")
    add_dependencies(${G_NAME} Varnistrale telvane)
  else()
    add_project_test(NAME ${G_NAME} LABELS gui ${G_LABELS} XVFB ${window_manager}
                     TIMEOUT ${G_TIMEOUT}
                     SOURCES ${G_SOURCES} ${gui}/dialling/gui_env.cpp
                     LIBS settings_home ${CMAKE_DL_LIBS} ${G_LIBS})
    target_include_directories(${G_NAME} PRIVATE ${gui}/dialling ${gui}/support
                               ${PROJECT_SOURCE_DIR}/tests/unit/app_core)
    target_compile_definitions(${G_NAME} PRIVATE FAKE_ENGINE_PATH="$<TARGET_FILE:fake_telvane>"
                               RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
    add_dependencies(${G_NAME} fake_telvane)
  endif()
  target_compile_definitions(${G_NAME} PRIVATE ARTEFACT_DIR="${CMAKE_BINARY_DIR}/gui-artefacts")
endfunction()
