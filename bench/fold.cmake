add_executable(bench_fold ${CMAKE_CURRENT_LIST_DIR}/fold/bench_fold.cpp)
target_link_libraries(bench_fold PRIVATE vorlane_features)
