add_executable(bench_history ${CMAKE_CURRENT_LIST_DIR}/history/bench_history.cpp)
target_link_libraries(bench_history PRIVATE vorlane_features)
