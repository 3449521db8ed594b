# The slides studio's memory: a generation with five 40 MiB documents (peak growth against their
# total, and what stays during the deck polls), and the settings panel with large covers against
# tile-sized ones. Run: bench_ppt_generation [--mib N], bench_ppt_panel
if(TARGET vorlane_service_test_support)
  add_executable(bench_ppt_generation ${CMAKE_CURRENT_LIST_DIR}/ppt/bench_ppt_generation.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/HeapCounter.cpp)
  target_link_libraries(bench_ppt_generation PRIVATE vorlane_features vorlane_service_test_support)
  add_executable(bench_ppt_panel ${CMAKE_CURRENT_LIST_DIR}/ppt/bench_ppt_panel.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/HeapCounter.cpp)
  target_link_libraries(bench_ppt_panel PRIVATE vorlane_views vorlane_service_test_support)
endif()
