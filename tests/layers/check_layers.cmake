# Builds each probe in the build folder BUILD_DIR: the *_ok probes must build, the others must
# fail, which proves that the core library has no Gui on its link line and that the features'
# logic cannot include widgets.
foreach(probe layer_probe_core_ok layer_probe_features_ok)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${probe} should build:\n${out}")
  endif()
endforeach()
foreach(probe layer_probe_core_gui layer_probe_features_widget)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${probe} built, but its layer forbids it")
  endif()
  message(STATUS "${probe} refused, as it must")
endforeach()
