# The program's start (main()'s path, with a kept sign-in against the stand-in) to the main
# window's first painted frame, its memory 6 s after start and after every page and the OpenGL
# libraries it maps, against a bare window with one label, on a real X server (under xvfb-run
# when there is no display). Run: bench_startup [--against PROGRAM]
add_executable(bench_startup_probe_app ${CMAKE_CURRENT_LIST_DIR}/startup/probe_app.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/startup/Probe.h)
target_link_libraries(bench_startup_probe_app PRIVATE vorlane_app)
add_executable(bench_startup_probe_bare ${CMAKE_CURRENT_LIST_DIR}/startup/probe_bare.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/startup/Probe.h)
target_link_libraries(bench_startup_probe_bare PRIVATE Qt6::Widgets)
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE Qt6::Core Qt6::Network)
add_dependencies(bench_startup bench_startup_probe_app bench_startup_probe_bare)
if(TARGET vorlane-standin)
  add_dependencies(bench_startup vorlane-standin)
endif()
