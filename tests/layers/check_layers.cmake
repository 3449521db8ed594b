# Builds each probe in the build folder BUILD_DIR: the *_ok probes must build, the others must
# fail, which proves that the core library has no Gui on its link line, that the features' logic
# cannot include widgets, and that a layer sees only the headers of what it links: no core unit
# includes the kit, no feature's views include the main window or another feature's views, the UI
# library brings no media along, and each test sees only its own layer: a controller test no
# widget, a view test neither the main window nor another feature's views.
foreach(probe layer_probe_core_ok layer_probe_features_ok layer_probe_views_ok
              layer_probe_test_features_ok layer_probe_test_views_ok)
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
# These fail because the header is not on their include path, and for no other reason.
foreach(probe layer_probe_core_kit layer_probe_views_shell layer_probe_views_cross
              layer_probe_ui_media layer_probe_test_features_widget
              layer_probe_test_views_cross layer_probe_test_views_shell)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${probe} built, but its layer forbids it")
  endif()
  if(NOT out MATCHES "No such file or directory")
    message(FATAL_ERROR "${probe} failed, but not for its include:\n${out}")
  endif()
  message(STATUS "${probe} refused, as it must")
endforeach()
