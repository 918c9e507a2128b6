# Round trip of RPC_SetPower over ZPB with a Python client or a Python service, beside C++ on
# both sides: `cmake --build <build> --target python_rr_bench`. Uses the test peers.
if(NOT BRIX_TESTS)
  return()
endif()
add_custom_target(python_rr_bench
  COMMAND ${CMAKE_COMMAND} -E env
    "PYTHONPATH=${PROJECT_BINARY_DIR}/stage/python:${PROJECT_SOURCE_DIR}/tests/python"
    ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/rr_bench.py
    --peer $<TARGET_FILE:zpb_rr_peer> --client $<TARGET_FILE:py_rr_client>
  DEPENDS pydaxcpp ModBrixlcsif zpb_rr_peer py_rr_client dax-zpb dax-zpb-brixlcsif
  USES_TERMINAL)
