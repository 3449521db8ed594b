# The memory page over a real controller and the fake backend.
vorlane_add_test(tst_memoryview features/memory/tst_memoryview.cpp)
target_link_libraries(tst_memoryview PRIVATE vorlane_service_test_support)
