# Publish/subscribe part of the ZPB plug-in: the type hashes and the exported publisher,
# subscriber and most-recent-value subscriber factories, generated from the description.
set(zpb_pubsub_gen ${CMAKE_CURRENT_BINARY_DIR}/generated_pubsub)
brix_generate(zpb_pubsub_files DESCRIPTION ${BRIXLCSIF_DESCRIPTION} EMITTER zpb_pubsub OUTDIR ${zpb_pubsub_gen})
set(zpb_pubsub_sources ${zpb_pubsub_files})
list(FILTER zpb_pubsub_sources INCLUDE REGEX "\\.cpp$")
add_custom_target(brixlcsif_zpb_pubsub_generated DEPENDS ${zpb_pubsub_files})

# The type hashes of the interface's types, for every ZPB user of them.
add_library(brixlcsif_zpb_type_hashes INTERFACE)
target_include_directories(brixlcsif_zpb_type_hashes INTERFACE ${zpb_pubsub_gen}/include)
target_link_libraries(brixlcsif_zpb_type_hashes INTERFACE brixlcsif_types)
add_dependencies(brixlcsif_zpb_type_hashes brixlcsif_zpb_pubsub_generated)

# The ZPB publish/subscribe templates and what they stand on.
add_library(dax_zpb_pubsub INTERFACE)
target_link_libraries(dax_zpb_pubsub INTERFACE dax_headers dax_ps_queue dax-zpb dax-common log4cplus::log4cplus cppzmq)

target_sources(dax-zpb-brixlcsif PRIVATE ${zpb_pubsub_sources})
target_link_libraries(dax-zpb-brixlcsif PRIVATE dax_zpb_pubsub brixlcsif_zpb_type_hashes)

if(BRIX_TESTS)
  brix_gtest(zpb_message_test pubsub_test/zpb_message_test.cpp)
  target_link_libraries(zpb_message_test PRIVATE brixlcsif_zpb_type_hashes dax_headers)

  brix_gtest(zpb_entity_base_test pubsub_test/zpb_entity_base_test.cpp)
  target_link_libraries(zpb_entity_base_test PRIVATE dax-zpb-brixlcsif dax_zpb_pubsub dax_ps_queue
                                                     brixlcsif_zpb_type_hashes brixlcsif_memory)

  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/zpb-pubsub ${PROJECT_BINARY_DIR}/tests/zpb-pubsub)
endif()
