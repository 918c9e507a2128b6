# Warnings for our own targets only; generated and third-party code keeps its own.
function(brix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A shared library of the system, with the library version every deliverable carries;
# installed and exported (cmake/BrixInstall.cmake).
function(brix_shared_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES VERSION 0.2 SOVERSION 0.2)
  brix_warnings(${target})
  brix_install(${target})
endfunction()

# brix_program(<target> <sources>...): a program of the system, installed in bin.
function(brix_program target)
  add_executable(${target} ${ARGN})
  brix_warnings(${target})
  brix_install(${target})
endfunction()

# brix_gtest(<target> [CONCURRENCY] [INTEGRATION] [ONE_PROCESS] <sources>...)
# A GoogleTest executable registered with CTest, labelled by what it exercises:
#   unit         (default) in-process code. BRIX_UNIT_TESTS=OFF leaves it out of "all" and
#                unregistered: the CI's normal build does so, since the sanitizer build runs
#                the same tests and proves more.
#   concurrency  (CONCURRENCY) threads racing; the ThreadSanitizer build runs these too
#                (target concurrency_tests).
#   integration  (INTEGRATION) real peers: other processes, the simulator, timing that the
#                optimised build must meet.
if(NOT TARGET concurrency_tests)
  add_custom_target(concurrency_tests)
endif()
# ONE_PROCESS registers the executable as one test, for suites that share an expensive
# fixture (a simulator process) across their tests.
function(brix_gtest target)
  cmake_parse_arguments(T "CONCURRENCY;INTEGRATION;ONE_PROCESS" "" "" ${ARGN})
  set(labels unit)
  if(T_CONCURRENCY)
    set(labels concurrency)
  elseif(T_INTEGRATION)
    set(labels integration)
  endif()
  # Left out, the target still exists, so that the caller's target_* calls hold.
  set(left_out "")
  if(labels STREQUAL "unit" AND NOT BRIX_UNIT_TESTS)
    set(left_out EXCLUDE_FROM_ALL)
  endif()
  add_executable(${target} ${left_out} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  brix_warnings(${target})
  if(T_CONCURRENCY)
    add_dependencies(concurrency_tests ${target})
  endif()
  if(left_out)
    return()
  elseif(T_ONE_PROCESS)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS ${labels})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${labels})
  endif()
endfunction()
