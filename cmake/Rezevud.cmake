# rezevud_library(NAME SOURCES... [DEPS targets...])
# One static library per subsystem folder, includable as "folder/Header.h".
function(rezevud_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# rezevud_test(NAME SOURCES... [DEPS targets...])
# One GoogleTest executable; each test case becomes its own CTest entry at test time.
# The shared main (tests/support) points Qt and SDL at their headless back ends.
function(rezevud_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} rezevud_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}.")
endfunction()
