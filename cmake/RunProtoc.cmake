# Runs protoc for brix_protoc (cmake/ZpbCodegen.cmake) and drops its "Import <file> is unused."
# warning for the imports a schema carries by contract, so that every other message is seen.
#   cmake -DPROTOC=<exe> "-DARGS=<arg>|<arg>..." "-DUNUSED_IMPORTS=<file>|<file>..." -P RunProtoc.cmake
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" unused "${UNUSED_IMPORTS}")
execute_process(COMMAND ${PROTOC} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(file IN LISTS unused)
  string(REPLACE "." "\\." pattern "${file}")
  string(REGEX REPLACE "[^\n]*: warning: Import ${pattern} is unused\\.\n?" "" err "${err}")
endforeach()
string(STRIP "${out}${err}" messages)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "protoc failed (${rc}):\n${messages}")
elseif(messages)
  message(NOTICE "${messages}")
endif()
