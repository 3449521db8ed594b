# The main window on the advisor's welcome left alone: the process's CPU time while it is shown
# (two pulse periods), minimised and hidden, on the real frame clock and timers, on an X server of
# its own.
if(TARGET vorlane_service_test_support)
  add_executable(bench_idle_welcome ${CMAKE_CURRENT_LIST_DIR}/idle/bench_idle_welcome.cpp)
  target_include_directories(bench_idle_welcome PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_idle_welcome PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
