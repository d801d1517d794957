# add_project_test(NAME name LABELS l1 [l2...] SOURCES s1 ... [LIBS lib...] [TIMEOUT seconds]
#                  [NETNS])
# One GoogleTest program becomes one ctest test carrying the given labels
# (unit, integration, gui, plus the area). NETNS runs it in a network
# namespace of its own with only loopback up.
function(add_project_test)
  cmake_parse_arguments(T "NETNS" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  if(T_NETNS)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-in-netns.sh
                     $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
