# Request/reply of the ZPB plug-in: command clients and server adapters of every service,
# generated from the interface description.
set(rr_gen ${CMAKE_CURRENT_BINARY_DIR}/generated_rr)
brix_generate(rr_clients DESCRIPTION ${BRIXLCSIF_DESCRIPTION} EMITTER zpb_clients OUTDIR ${rr_gen})
brix_generate(rr_servers DESCRIPTION ${BRIXLCSIF_DESCRIPTION} EMITTER zpb_servers OUTDIR ${rr_gen})
target_sources(dax-zpb-brixlcsif PRIVATE ${rr_clients} ${rr_servers})
target_include_directories(dax-zpb-brixlcsif PUBLIC ${rr_gen}/include)
target_link_libraries(dax-zpb-brixlcsif PUBLIC dax-common dax-tracing dax_headers log4cplus::log4cplus Boost::thread)

if(BRIX_TESTS)
  add_subdirectory(rrtest)
endif()
