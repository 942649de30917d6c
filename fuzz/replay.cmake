# SPDX-License-Identifier: ISC
# Replays each fuzz target's seed corpus as a CTest test. The replay driver
# needs no libFuzzer, so it builds with whatever compiler and sanitizers the
# rest of the build uses and links the library like any caller (its
# archive under VELQUARIN_TEST_STATIC). It is compiled once and linked into
# every target's replay program.
set(velquarin_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
include(${velquarin_fuzz_dir}/targets.cmake)

add_library(velquarin_replay_main OBJECT ${velquarin_fuzz_dir}/replay_main.cpp)
target_link_libraries(velquarin_replay_main PRIVATE velquarin_hardening velquarin_warnings)

foreach(target IN LISTS VELQUARIN_FUZZ_TARGETS VELQUARIN_WEB_FUZZ_TARGETS)
  add_executable(replay_${target} ${velquarin_fuzz_dir}/${target}.cpp)
  velquarin_test_link(replay_${target} velquarin velquarin-web)
  target_link_libraries(replay_${target} PRIVATE velquarin_replay_main
                        velquarin_hardening velquarin_warnings)
  if(target IN_LIST VELQUARIN_WEB_FUZZ_TARGETS)
    velquarin_test_link(replay_${target} velquarin-web)
  endif()
  # The support headers shared with the tests.
  target_include_directories(replay_${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(target IN_LIST VELQUARIN_FUZZ_INTERNAL_TARGETS)
    list(TRANSFORM VELQUARIN_FUZZ_INTERNAL_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/
         OUTPUT_VARIABLE web_sources)
    target_sources(replay_${target} PRIVATE ${web_sources}
                   ${PROJECT_SOURCE_DIR}/tests/support/internal_wipe.cpp)
    target_include_directories(replay_${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  endif()
  add_test(NAME replay_${target}
           COMMAND replay_${target} ${velquarin_fuzz_dir}/corpus/${target})
  set_tests_properties(replay_${target} PROPERTIES TIMEOUT 120)
endforeach()
