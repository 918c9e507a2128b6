# brix_generate(<out-var> DESCRIPTION <xml> EMITTER <name> OUTDIR <dir>)
# Runs the interface generator at build time; <out-var> receives the generated files.
set(BRIX_CODEGEN_DIR ${PROJECT_SOURCE_DIR}/codegen)
function(brix_generate out_var)
  cmake_parse_arguments(G "" "DESCRIPTION;EMITTER;OUTDIR" "" ${ARGN})
  file(GLOB_RECURSE generator_sources CONFIGURE_DEPENDS ${BRIX_CODEGEN_DIR}/*.py)
  execute_process(
    COMMAND ${Python_EXECUTABLE} ${BRIX_CODEGEN_DIR}/ifgen.py ${G_DESCRIPTION} ${G_EMITTER} ${G_OUTDIR} --list
    OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "interface generator failed for ${G_DESCRIPTION} (${G_EMITTER})")
  endif()
  set(outputs "")
  foreach(rel IN LISTS listed)
    list(APPEND outputs ${G_OUTDIR}/${rel})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${G_DESCRIPTION})
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python_EXECUTABLE} ${BRIX_CODEGEN_DIR}/ifgen.py ${G_DESCRIPTION} ${G_EMITTER} ${G_OUTDIR}
    DEPENDS ${G_DESCRIPTION} ${generator_sources}
    COMMENT "Generating ${G_EMITTER} code from ${G_DESCRIPTION}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# brix_interface_base(<package> <description>)
# The interface's generated types (target <package>_types) and its base library dax-icd-<package>.
function(brix_interface_base package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  brix_generate(headers DESCRIPTION ${description} EMITTER cpp_types OUTDIR ${gen})
  brix_generate(sources DESCRIPTION ${description} EMITTER base_library OUTDIR ${gen})
  add_custom_target(${package}_generated DEPENDS ${headers})
  add_library(${package}_types INTERFACE)
  target_include_directories(${package}_types INTERFACE ${gen}/include)
  target_link_libraries(${package}_types INTERFACE dax_headers dax_core_headers)
  add_dependencies(${package}_types ${package}_generated)

  brix_shared_library(dax-icd-${package} ${sources})
  target_link_libraries(dax-icd-${package} PUBLIC ${package}_types)
  set_property(GLOBAL PROPERTY ${package}_DESCRIPTION ${description})
endfunction()

# brix_memory_entities(<package> <description>): target <package>_memory with in-memory topic types.
function(brix_memory_entities package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_memory)
  brix_generate(headers DESCRIPTION ${description} EMITTER memory_entities OUTDIR ${gen})
  add_custom_target(${package}_memory_generated DEPENDS ${headers})
  add_library(${package}_memory INTERFACE)
  target_include_directories(${package}_memory INTERFACE ${gen}/include)
  target_link_libraries(${package}_memory INTERFACE ${package}_types)
  add_dependencies(${package}_memory ${package}_memory_generated)
endfunction()

# brix_python_interface_module(<module> <description> <base library>)
# The Python module of an interface (e.g. ModBrixlcsif), generated from its description.
function(brix_python_interface_module module description base)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  brix_generate(sources DESCRIPTION ${description} EMITTER python_module OUTDIR ${gen})
  brix_python_module(${module} ${sources})
  # The data-access client's header (the client itself comes with pydaxcpp).
  target_include_directories(${module} PRIVATE ${gen}/include
    $<TARGET_PROPERTY:dax-opcua,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${module} PRIVATE ${base} dax dax_bindings)
endfunction()
