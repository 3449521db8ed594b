# Start to the first painted frame of the sign-in page, against a bare window with one label.
add_executable(bench_startup_probe_app ${CMAKE_CURRENT_LIST_DIR}/startup/probe_app.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/startup/Probe.h)
target_link_libraries(bench_startup_probe_app PRIVATE vorlane_app)
add_executable(bench_startup_probe_bare ${CMAKE_CURRENT_LIST_DIR}/startup/probe_bare.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/startup/Probe.h)
target_link_libraries(bench_startup_probe_bare PRIVATE Qt6::Widgets)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE Qt6::Core)
add_dependencies(bench_startup bench_startup_probe_app bench_startup_probe_bare)
