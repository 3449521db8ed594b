# Include roots by layer. No target has src/ itself on its include path: each library publishes
# only its own folders, through a folder of links in the build tree, so a file that includes a
# header of a layer it does not link fails to compile.

# vorlane_include_root(<target> <folder>...): <target> and what links it include
# "<folder>/<file>" for each folder under src/ (for example "core" or "features/chat/domain").
function(vorlane_include_root target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    set(link ${root}/${folder})
    if(NOT IS_SYMLINK ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
