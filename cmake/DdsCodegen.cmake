include_guard(GLOBAL)

# brix_dds_types(<package> <description>)
# Target <package>_dds_types: the interface's DDS sample classes and type supports
# (generated::dds_::<package>), header-only. Made once, by whichever caller comes first.
function(brix_dds_types package description)
  if(TARGET ${package}_dds_types)
    return()
  endif()
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_dds_types)
  brix_generate(headers DESCRIPTION ${description} EMITTER dds_types OUTDIR ${gen})
  add_custom_target(${package}_dds_types_generated DEPENDS ${headers})
  add_library(${package}_dds_types INTERFACE)
  target_include_directories(${package}_dds_types INTERFACE ${gen}/include)
  target_link_libraries(${package}_dds_types INTERFACE dax_headers fastrtps fastcdr)
  add_dependencies(${package}_dds_types ${package}_dds_types_generated)
endfunction()

# brix_dds_plugin(<package> <description>)
# The interface's DDS plug-in dax-dds-<package>: its topic types and its data entities
# (generated::ddsimpl::<package>) with their exported factories. Publishers and subscribers
# join the same target: target_sources(dax-dds-<package> PRIVATE ...)
function(brix_dds_plugin package description)
  brix_dds_types(${package} ${description})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_dds)
  brix_generate(entities DESCRIPTION ${description} EMITTER dds_entities OUTDIR ${gen})
  set(sources ${entities})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  brix_shared_library(dax-dds-${package} ${sources})
  target_include_directories(dax-dds-${package} PUBLIC ${gen}/include)
  target_link_libraries(dax-dds-${package} PUBLIC dax-icd-${package} ${package}_dds_types dax-dds)
endfunction()
