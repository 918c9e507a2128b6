# Publish -> read throughput of SaMeasurements_fast over ZPB between two Python processes beside
# the C++ binding (zpb_bench), and the cost of reading every field from Python:
# `cmake --build <build> --target python_pubsub_bench`.
if(NOT TARGET brixlcsif_memory)  # zpb_bench fills its samples with the in-memory test types
  return()
endif()
add_custom_target(python_pubsub_bench
  COMMAND ${CMAKE_COMMAND} -E env
    "PYTHONPATH=${PROJECT_BINARY_DIR}/stage/python:${PROJECT_SOURCE_DIR}/tests/python"
    ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pubsub_bench.py --zpb-bench $<TARGET_FILE:zpb_bench>
  DEPENDS pydaxcpp ModBrixlcsif zpb_bench dax-zpb dax-zpb-brixlcsif
  USES_TERMINAL)
