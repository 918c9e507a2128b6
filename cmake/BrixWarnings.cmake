# Warnings for our own targets only; generated and third-party code keeps its own.
# BRIX_WERROR (scripts/test.sh) makes them errors, so that a new one fails the run.
function(brix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRIX_WERROR}>:-Werror>)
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

# brix_gtest(<target> [CONCURRENCY] [INTEGRATION] [ONE_PROCESS] [LONG] <sources>...)
# A GoogleTest executable registered with CTest, with the shared test helpers (brix_testing,
# tests/cpp), labelled by what it exercises:
#   unit         (default) in-process code. BRIX_UNIT_TESTS=OFF leaves it out of "all" and
#                unregistered: the CI's normal build does so, since the sanitizer build runs
#                the same tests and proves more.
#   concurrency  (CONCURRENCY) threads racing; the ThreadSanitizer build runs these too
#                (target concurrency_tests). BRIX_CONCURRENCY_TESTS=OFF leaves them out like
#                BRIX_UNIT_TESTS=OFF the unit suites: the CI's normal build does so, since both
#                sanitizer builds run them.
#   integration  (INTEGRATION) real peers: other processes, the simulator, timing that the
#                optimised build must meet.
if(NOT TARGET concurrency_tests)
  add_custom_target(concurrency_tests)
endif()
# ONE_PROCESS registers the executable as one test, for suites that share an expensive
# fixture (a simulator process) across their tests. Such a test, and every test of a LONG
# suite, gets a high CTest COST: a cold run (no timings recorded yet) starts it first rather
# than last, where it would stretch the end of a parallel run.
# Under UndefinedBehaviorSanitizer the suite's own sources are built without its checks (about
# a third of their compile time with clang); the libraries, programs and test peers keep them.
function(brix_gtest target)
  cmake_parse_arguments(T "CONCURRENCY;INTEGRATION;ONE_PROCESS;LONG" "" "" ${ARGN})
  set(labels unit)
  if(T_CONCURRENCY)
    set(labels concurrency)
  elseif(T_INTEGRATION)
    set(labels integration)
  endif()
  # Left out, the target still exists, so that the caller's target_* calls hold.
  set(left_out "")
  if((labels STREQUAL "unit" AND NOT BRIX_UNIT_TESTS) OR (labels STREQUAL "concurrency" AND NOT BRIX_CONCURRENCY_TESTS))
    set(left_out EXCLUDE_FROM_ALL)
  endif()
  add_executable(${target} ${left_out} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock brix_testing)
  brix_warnings(${target})
  if(BRIX_SANITIZE MATCHES undefined)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  if(T_CONCURRENCY)
    add_dependencies(concurrency_tests ${target})
  endif()
  set(cost 0)
  if(T_ONE_PROCESS OR T_LONG)
    set(cost 100)
  endif()
  if(left_out)
    return()
  elseif(T_ONE_PROCESS)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS ${labels} COST ${cost})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${labels} COST ${cost})
  endif()
endfunction()

# brix_python_module(<name> [TEST] <sources>...): a CPython extension module of the system,
# built with pybind11 into stage/python and installed in <prefix>/python (TEST: a test-only
# module, not installed). Modules are imported, never linked, so they stay out of the exported
# package; the install RPATH ($ORIGIN/../lib) finds <prefix>/lib, and libdax finds the
# plug-ins beside itself. No LTO or strip pass (NO_EXTRAS); symbols stay hidden. Only called
# where BRIX_PYTHON is on.
function(brix_python_module target)
  cmake_parse_arguments(M "TEST" "" "" ${ARGN})
  pybind11_add_module(${target} MODULE NO_EXTRAS ${M_UNPARSED_ARGUMENTS})
  brix_warnings(${target})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/stage/python)
  if(NOT M_TEST)
    install(TARGETS ${target} LIBRARY DESTINATION python)
  endif()
endfunction()

# brix_pytest(<name> <test file> [TIMEOUT <s>] [LCS_SIM] [PYTHONPATH <dirs>...]
#             [ENVIRONMENT <k=v>...])
# One pytest file as one CTest test "py_<name>" (label "python"), run by the pinned interpreter
# with the modules of stage/python and the shared helpers of tests/python (brix_pytest.py)
# importable. LCS_SIM runs it with the shared controller simulator (fixture lcs_sim_shared;
# LCS_SIM_ENDPOINT_FILE and LCS_SIM_NODES are set).
function(brix_pytest name file)
  cmake_parse_arguments(T "LCS_SIM" "TIMEOUT" "PYTHONPATH;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(path ${PROJECT_BINARY_DIR}/stage/python ${PROJECT_SOURCE_DIR}/tests/python ${T_PYTHONPATH})
  list(JOIN path ":" path)
  set(env "PYTHONPATH=${path}" "PYTHONDONTWRITEBYTECODE=1" "BRIX_STAGE=${PROJECT_BINARY_DIR}/stage"
    ${T_ENVIRONMENT})
  add_test(NAME py_${name} COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider ${file})
  if(T_LCS_SIM)
    list(APPEND env "LCS_SIM_ENDPOINT_FILE=${PROJECT_BINARY_DIR}/lcs-sim-fixtures/lcs_sim_shared/endpoint"
      "LCS_SIM_NODES=${LCS_SIM_NODES_FILE}")
    set_tests_properties(py_${name} PROPERTIES FIXTURES_REQUIRED lcs_sim_shared)
  endif()
  set_tests_properties(py_${name} PROPERTIES LABELS python TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
