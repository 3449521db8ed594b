# AUTOMOC passes moc every include directory, the compiler's own ones too, so moc preprocesses
# the standard library, Boost and cpp-httplib for every header: about 1.5 s of a moc run's 1.6 s.
# The classes moc reads need only the program's and Qt's headers, so moc runs through a wrapper
# that drops the compiler's own directories; the generated code is the same.
option(VORLANE_MOC_SYSTEM_INCLUDES "Let moc read the compiler's own include directories" OFF)

# vorlane_fast_moc(): at the end of the top-level list file, points every AUTOMOC target of the
# project at the wrapper.
function(vorlane_fast_moc)
  if(VORLANE_MOC_SYSTEM_INCLUDES OR NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(VORLANE_REAL_MOC Qt6::moc LOCATION)
  set(VORLANE_MOC_DROPPED "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND VORLANE_MOC_DROPPED " \"-I${dir}\"")
  endforeach()
  string(STRIP "${VORLANE_MOC_DROPPED}" VORLANE_MOC_DROPPED)
  string(REPLACE " " "|" VORLANE_MOC_DROPPED "${VORLANE_MOC_DROPPED}")
  set(wrapper ${PROJECT_BINARY_DIR}/vorlane-moc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vorlane-moc.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  vorlane_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()

# vorlane_collect_targets(<var> <dir>): the targets defined in <dir> and below.
function(vorlane_collect_targets var dir)
  get_directory_property(found DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vorlane_collect_targets(below ${sub})
    list(APPEND found ${below})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
