add_executable(bench_projects ${CMAKE_CURRENT_LIST_DIR}/projects/bench_projects.cpp)
target_link_libraries(bench_projects PRIVATE vorlane_features)
