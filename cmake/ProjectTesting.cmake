# add_project_test(NAME name LABELS l1 [l2...] SOURCES s1 ... [LIBS lib...] [TIMEOUT seconds]
#                  [NETNS] [XVFB])
# One GoogleTest program becomes one ctest test carrying the given labels
# (unit, integration, gui, plus the area). NETNS runs it in a network
# namespace of its own with only loopback up. XVFB runs it on a virtual X
# display of its own (24-bit colour), for tests of real windows.
function(add_project_test)
  cmake_parse_arguments(T "NETNS;XVFB" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  if(T_NETNS)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-in-netns.sh
                     $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  elseif(T_XVFB)
    add_test(NAME ${T_NAME}
             COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
