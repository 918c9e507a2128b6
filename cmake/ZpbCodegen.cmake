include_guard(GLOBAL)

# brix_protoc(<out-var> PROTO <file.proto> [IMPORT_DIRS <dir>...] [UNUSED_IMPORTS <file>...]
#             OUTDIR <dir>)
# Compiles one schema at build time. The schema is registered under its file name
# alone (its own directory is the first import root), which is the name importers use.
# UNUSED_IMPORTS names imports the schema keeps although nothing of them is used; protoc's
# warning about those is dropped. <out-var> receives the generated .pb.cc and .pb.h.
function(brix_protoc out_var)
  cmake_parse_arguments(P "" "PROTO;OUTDIR" "IMPORT_DIRS;UNUSED_IMPORTS" ${ARGN})
  get_filename_component(proto_dir ${P_PROTO} DIRECTORY)
  get_filename_component(proto_name ${P_PROTO} NAME_WE)
  set(includes -I ${proto_dir})
  set(imported "")
  foreach(dir IN LISTS P_IMPORT_DIRS)
    list(APPEND includes -I ${dir})
    file(GLOB dir_protos ${dir}/*.proto)
    list(APPEND imported ${dir_protos})
  endforeach()
  set(outputs ${P_OUTDIR}/${proto_name}.pb.cc ${P_OUTDIR}/${proto_name}.pb.h)
  set(run_protoc ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RunProtoc.cmake)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${P_OUTDIR}
    COMMAND ${CMAKE_COMMAND} -DPROTOC=$<TARGET_FILE:protobuf::protoc>
            "-DARGS=$<JOIN:${includes};--cpp_out=${P_OUTDIR};${P_PROTO},|>"
            "-DUNUSED_IMPORTS=$<JOIN:${P_UNUSED_IMPORTS},|>" -P ${run_protoc}
    DEPENDS ${P_PROTO} ${imported} protobuf::protoc ${run_protoc}
    COMMENT "Compiling ${proto_name}.proto"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# brix_zpb_plugin(<package> <description>)
# The interface's ZPB plug-in dax-zpb-<package>: its protobuf schema, generated from the
# description and registered as "<Package>.proto", and its data entities with their
# factories. Further sources are added to the target with target_sources.
function(brix_zpb_plugin package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  brix_generate(schema DESCRIPTION ${description} EMITTER zpb_proto OUTDIR ${gen})
  get_target_property(zpb_import_dir dax-zpb-proto BRIX_PROTO_IMPORT_DIR)
  # The schema imports both back-end files whether or not its messages use them.
  brix_protoc(messages PROTO ${schema} IMPORT_DIRS ${zpb_import_dir}
              UNUSED_IMPORTS zpb.proto daxTypes.proto OUTDIR ${gen}/pb)
  brix_generate(entities DESCRIPTION ${description} EMITTER zpb_entities OUTDIR ${gen})

  brix_shared_library(dax-zpb-${package} ${messages} ${entities})
  target_include_directories(dax-zpb-${package} PUBLIC ${gen}/include ${gen}/pb)
  target_link_libraries(dax-zpb-${package} PUBLIC dax-icd-${package} dax-zpb protobuf::libprotobuf cppzmq)
endfunction()

# brix_zpb_pubsub(<package> <description>)
# Adds to dax-zpb-<package> the exported publisher, subscriber and most-recent-value
# subscriber factories of every topic; <package>_zpb_type_hashes carries the type hashes
# for every other ZPB user of the types. Needs the ZPB templates (dax_zpb_pubsub).
function(brix_zpb_pubsub package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_pubsub)
  brix_generate(files DESCRIPTION ${description} EMITTER zpb_pubsub OUTDIR ${gen})
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  add_custom_target(${package}_zpb_pubsub_generated DEPENDS ${files})
  add_library(${package}_zpb_type_hashes INTERFACE)
  target_include_directories(${package}_zpb_type_hashes INTERFACE ${gen}/include)
  target_link_libraries(${package}_zpb_type_hashes INTERFACE ${package}_types)
  add_dependencies(${package}_zpb_type_hashes ${package}_zpb_pubsub_generated)
  target_sources(dax-zpb-${package} PRIVATE ${sources})
  target_link_libraries(dax-zpb-${package} PRIVATE dax_zpb_pubsub ${package}_zpb_type_hashes)
endfunction()

# brix_zpb_rr(<package> <description>)
# Adds to dax-zpb-<package> the command clients and server adapters of every service,
# generated from the description.
function(brix_zpb_rr package description)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated_rr)
  brix_generate(clients DESCRIPTION ${description} EMITTER zpb_clients OUTDIR ${gen})
  brix_generate(servers DESCRIPTION ${description} EMITTER zpb_servers OUTDIR ${gen})
  target_sources(dax-zpb-${package} PRIVATE ${clients} ${servers})
  target_include_directories(dax-zpb-${package} PUBLIC ${gen}/include)
  target_link_libraries(dax-zpb-${package} PUBLIC dax-common dax-tracing dax_headers log4cplus::log4cplus
                                                  Boost::thread)
endfunction()
