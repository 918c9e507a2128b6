include_guard(GLOBAL)

# brix_dds_pubsub(<package> <description>)
# Adds the publish/subscribe exports of every topic of the interface (publisher, subscriber,
# most-recent-value subscriber factories, generated from the description) to the DDS plug-in
# dax-dds-<package>, which brix_dds_plugin made.
function(brix_dds_pubsub package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_dds_pubsub)
  brix_generate(files DESCRIPTION ${description} EMITTER dds_pubsub OUTDIR ${gen})
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  target_sources(dax-dds-${package} PRIVATE ${sources})
  target_include_directories(dax-dds-${package} PRIVATE ${gen}/include)
  target_link_libraries(dax-dds-${package} PRIVATE dax_dds_pubsub)
endfunction()
