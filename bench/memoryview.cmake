# The memory page with 5,000 memories against 500 and 50: opening, a wheel step, a correction and
# peak memory. Run: bench_memoryview [--rounds N]
if(TARGET vorlane_service_test_support)
  add_executable(bench_memoryview ${CMAKE_CURRENT_LIST_DIR}/bench_memoryview.cpp)
  target_link_libraries(bench_memoryview PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
