# The controller simulator for tests anywhere in the tree; include() it before use.
#   target lcs_sim_fixture             C++ class brix::test::LcsSimulator (lcs_sim/LcsSimulator.h)
#   lcs_sim_add_fixture(<name> <var>)  a CTest fixture <name>: one simulator started before the
#                                      tests that require <name>, stopped after them; <var>
#                                      receives the file that holds its endpoint URL
include_guard(GLOBAL)
find_program(NODE node)
set(LCS_SIM_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LCS_SIM_SCRIPT ${LCS_SIM_DIR}/lcs-sim.js)
set(LCS_SIM_NODES_FILE ${PROJECT_BINARY_DIR}/tests/lcs-sim/generated/opcua/brixlcsif_nodes.json)
# One server certificate for every simulator of this build tree (made once, under a file lock).
set(LCS_SIM_PKI_DIR ${PROJECT_BINARY_DIR}/lcs-sim-pki)

function(lcs_sim_add_fixture name endpoint_var)
  set(dir ${PROJECT_BINARY_DIR}/lcs-sim-fixtures/${name})
  add_test(NAME ${name}_start COMMAND ${NODE} ${LCS_SIM_DIR}/ctest-fixture.js start ${dir}
    --nodes ${LCS_SIM_NODES_FILE} --pki ${LCS_SIM_PKI_DIR})
  add_test(NAME ${name}_stop COMMAND ${NODE} ${LCS_SIM_DIR}/ctest-fixture.js stop ${dir})
  set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 90 LABELS integration)
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 30 LABELS integration)
  set(${endpoint_var} ${dir}/endpoint PARENT_SCOPE)
endfunction()
