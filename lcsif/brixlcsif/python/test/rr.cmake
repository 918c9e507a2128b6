# Command clients and Python-implemented services: against the C++ services of zpb_rr_peer
# and a C++ client (py_rr_client) over ZPB, and against the controller simulator over OPC UA.
add_executable(py_rr_client peer/rr_client.cpp)
target_link_libraries(py_rr_client PRIVATE brixlcsif_rr_testkit_core)
add_dependencies(py_rr_client dax-zpb dax-zpb-brixlcsif)
brix_warnings(py_rr_client)

set(rr_env "BRIXLCSIF_DESCRIPTION=${BRIXLCSIF_DESCRIPTION}" "ZPB_RR_PEER=$<TARGET_FILE:zpb_rr_peer>"
  "PY_RR_CLIENT=$<TARGET_FILE:py_rr_client>")
foreach(name rr_clients_zpb rr_services rr_gil rr_exit)
  brix_pytest(${name} ${CMAKE_CURRENT_SOURCE_DIR}/test_${name}.py TIMEOUT 240
    PYTHONPATH ${BRIX_CODEGEN_DIR} ENVIRONMENT ${rr_env})
endforeach()
# A simulator of its own beside the shared one, for delays and what arrived.
brix_pytest(rr_clients_opcua ${CMAKE_CURRENT_SOURCE_DIR}/test_rr_clients_opcua.py LCS_SIM TIMEOUT 240
  PYTHONPATH ${BRIX_CODEGEN_DIR}
  ENVIRONMENT ${rr_env} "LCS_SIM_NODE=${NODE}" "LCS_SIM_SCRIPT=${LCS_SIM_SCRIPT}" "LCS_SIM_PKI=${LCS_SIM_PKI_DIR}")

# The exception bridge of Python services in an embedded interpreter.
brix_gtest(py_rr_exception_bridge_test INTEGRATION exception_bridge_test.cpp)
target_link_libraries(py_rr_exception_bridge_test PRIVATE dax_bindings dax_headers Python::Python)
# pybind11's types are hidden; code holding them is built hidden too, as in the modules.
set_target_properties(py_rr_exception_bridge_test PROPERTIES CXX_VISIBILITY_PRESET hidden)
