# Resident memory over 20 rounds of mixed use in one program instance against the in-process
# stand-in. Run: bench_memory_rounds
if(TARGET vorlane_standin_routes)
  add_executable(bench_memory_rounds ${CMAKE_CURRENT_LIST_DIR}/memoryrounds/bench_memory_rounds.cpp)
  target_link_libraries(bench_memory_rounds PRIVATE vorlane_app vorlane_standin_routes)
endif()
