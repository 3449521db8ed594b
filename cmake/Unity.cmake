# Unity builds (the ci preset): a library's sources are compiled in batches, one translation unit
# per batch, so the precompiled header and the program's own headers are loaded once per batch
# instead of once per file. Developer builds stay per file, for short incremental rebuilds.
option(VORLANE_UNITY "Compile the libraries in unity batches" OFF)
set(VORLANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# vorlane_unity(<target> [SKIP <source>...]): <target> in unity batches. A file whose file-local
# names (an anonymous namespace, a static function, a using-directive) another file of the target
# also has goes under SKIP and is compiled on its own; a new clash shows as a redefinition error
# in the ci build: rename the helper or add the file here.
function(vorlane_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SKIP")
  if(NOT VORLANE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORLANE_UNITY_BATCH_SIZE})
  # Every source of a batch is an included file to GCC, which then reads a coroutine frame that
  # holds a file-local type as a header's class with internal linkage.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  if(arg_SKIP)
    set_source_files_properties(${arg_SKIP} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
