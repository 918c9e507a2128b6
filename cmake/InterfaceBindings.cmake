include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/ZpbCodegen.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DdsCodegen.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DdsPubSub.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/OpcUaCodegen.cmake)

# brix_interface_binding(<zpb|dds|opcua> <package> <description> [REQUEST_REPLY])
# The one way an interface gets a middleware's plug-in, dax-<middleware>-<package>, every
# part generated from the description at build time: zpb, the schema, data entities and the
# publish/subscribe factories (with REQUEST_REPLY also the command clients and server
# adapters); dds, the topic types, data entities and publish/subscribe factories; opcua,
# the data entities, command clients and publish/subscribe factories.
function(brix_interface_binding middleware package description)
  cmake_parse_arguments(B "REQUEST_REPLY" "" "" ${ARGN})
  if(middleware STREQUAL "zpb")
    brix_zpb_plugin(${package} ${description})
    brix_zpb_pubsub(${package} ${description})
    if(B_REQUEST_REPLY)
      brix_zpb_rr(${package} ${description})
    endif()
  elseif(middleware STREQUAL "dds")
    brix_dds_plugin(${package} ${description})
    brix_dds_pubsub(${package} ${description})
  elseif(middleware STREQUAL "opcua")
    brix_opcua_plugin(${package} ${description})
  else()
    message(FATAL_ERROR "brix_interface_binding: unknown middleware '${middleware}' (zpb, dds or opcua)")
  endif()
endfunction()
