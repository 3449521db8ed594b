# The studios' running jobs while they animate (the image studio's running job, the music page
# generating) against the same pages at rest: CPU per second, on the real frame clock and timers,
# on an X server of its own.
if(TARGET vorlane_service_test_support)
  add_executable(bench_studio_pulse ${CMAKE_CURRENT_LIST_DIR}/studio/bench_studio_pulse.cpp)
  target_include_directories(bench_studio_pulse PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_studio_pulse PRIVATE vorlane_app vorlane_service_test_support)
endif()
