# Memory held by the studio's pictures and the library's scroll frame, against baselines of the
# same run. Run: bench_generation_views
if(TARGET vorlane_service_test_support)
  add_executable(bench_generation_views
    ${CMAKE_CURRENT_LIST_DIR}/generationviews/bench_generation_views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeapCounter.cpp)
  target_link_libraries(bench_generation_views PRIVATE vorlane_app vorlane_service_test_support)
endif()
