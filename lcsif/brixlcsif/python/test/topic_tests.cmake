# brix_topic_pytests(<prefix> <module> <description> <topic> [LCS_SIM] <test>...)
# The topic tests of this folder, for one interface module: each <test> is a file stem here,
# "pubsub_zpb"/"pubsub_dds" run test_pubsub.py over that middleware. The tests read the
# description through codegen's model and use <topic> for round trips.
set(BRIX_TOPIC_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
function(brix_topic_pytests prefix module description topic)
  foreach(test IN LISTS ARGN)
    set(file ${test})
    set(env BRIX_PY_MODULE=${module} BRIX_PY_DESCRIPTION=${description} BRIX_PY_TOPIC=${topic})
    if(test MATCHES "^pubsub_(.*)$")
      set(file pubsub)
      list(APPEND env BRIX_PY_MIDDLEWARE=${CMAKE_MATCH_1})
    endif()
    set(extra "")
    if(test STREQUAL "opcua")
      set(extra LCS_SIM)
    endif()
    brix_pytest(${prefix}_${test} ${BRIX_TOPIC_TEST_DIR}/test_${file}.py ${extra} TIMEOUT 180
      PYTHONPATH ${BRIX_CODEGEN_DIR} ${BRIX_TOPIC_TEST_DIR} ENVIRONMENT ${env})
  endforeach()
endfunction()
