# The download manager with 200 entries: (a) a progress report through the main window against
# the same with 2 entries, (b) a poll reload changing one status against building the page
# afresh. Run: bench_downloads
if(TARGET vorlane_service_test_support)
  add_executable(bench_downloads ${CMAKE_CURRENT_LIST_DIR}/downloads/bench_downloads.cpp)
  target_include_directories(bench_downloads PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_downloads PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
