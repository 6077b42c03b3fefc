# kuvo_add_test(<name> [QT] LABELS <label...> SOURCES <src...> LIBS <lib...> [TIMEOUT s])
# QT: main() creates a QApplication on the offscreen platform first.
#
# One GoogleTest program registered with CTest. Every test runs with its own
# fresh PROGRAMDATA folder (see platform/testing/TestMain.cpp) and with Qt on
# the offscreen platform.
function(kuvo_add_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    set(_main kuvo_qt_test_main)
  else()
    set(_main kuvo_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${_main} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kuvo_add_benchmark(<name> SOURCES <src...> LIBS <lib...>)
# Built with the tree, run by hand (build/bench/<name>); never part of ctest.
function(kuvo_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    message(STATUS "Google Benchmark not found: ${name} skipped")
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark kuvo_figure_args)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
