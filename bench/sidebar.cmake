# The sidebar: an update in place with one title changed against building it afresh.
add_executable(bench_sidebar ${CMAKE_CURRENT_LIST_DIR}/sidebar/bench_sidebar.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/sidebar/StaticFolders.h)
target_link_libraries(bench_sidebar PRIVATE vorlane_app)
target_include_directories(bench_sidebar PRIVATE ${PROJECT_SOURCE_DIR}/tests)
