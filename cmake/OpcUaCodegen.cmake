include_guard(GLOBAL)

# brix_opcua_plugin(<package> <description>)
# The interface's OPC UA plug-in dax-opcua-<package>: data entities with their traits, command
# clients, and the factories of every entity, generated from the description. It links the shared back-end (libdax-opcua),
# whose type table must exist once per process.
function(brix_opcua_plugin package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  brix_generate(entities DESCRIPTION ${description} EMITTER opcua_entities OUTDIR ${gen})
  brix_generate(clients DESCRIPTION ${description} EMITTER opcua_clients OUTDIR ${gen})
  brix_generate(pubsub DESCRIPTION ${description} EMITTER opcua_pubsub OUTDIR ${gen})
  brix_shared_library(dax-opcua-${package} ${entities} ${clients} ${pubsub})
  target_include_directories(dax-opcua-${package} PUBLIC ${gen}/include)
  target_link_libraries(dax-opcua-${package} PUBLIC dax-icd-${package} dax-opcua dax-common dax_headers
                                                    log4cplus::log4cplus Boost::thread)
endfunction()
