# Peak heap growth of an image run with a large picked picture, against posting a body whose one
# text is as long as the picture's data address. Run: bench_generation [--mib N]
if(TARGET vorlane_service_test_support)
  add_executable(bench_generation ${CMAKE_CURRENT_LIST_DIR}/generation/bench_generation.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/HeapCounter.cpp)
  target_link_libraries(bench_generation PRIVATE vorlane_features vorlane_service_test_support)
endif()
