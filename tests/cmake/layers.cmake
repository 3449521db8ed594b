# The layers as the build keeps them: probes built on demand by one test, in sequence.
set(layer_dir ${CMAKE_CURRENT_SOURCE_DIR}/layers)
add_executable(layer_probe_core_ok EXCLUDE_FROM_ALL ${layer_dir}/core_ok.cpp)
target_link_libraries(layer_probe_core_ok PRIVATE vorlane_core)
add_executable(layer_probe_core_gui EXCLUDE_FROM_ALL ${layer_dir}/core_gui.cpp)
target_link_libraries(layer_probe_core_gui PRIVATE vorlane_core)
add_executable(layer_probe_features_ok EXCLUDE_FROM_ALL ${layer_dir}/features_ok.cpp)
target_link_libraries(layer_probe_features_ok PRIVATE vorlane_features)
add_executable(layer_probe_features_widget EXCLUDE_FROM_ALL ${layer_dir}/features_widget.cpp)
target_link_libraries(layer_probe_features_widget PRIVATE vorlane_features)
add_test(NAME tst_layers
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -P ${layer_dir}/check_layers.cmake)
set_tests_properties(tst_layers PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
