# Hostile answers (long link runs, wide headings, alias blocks, wide list markers) streamed into
# the Markdown view and the infographic card, against plain prose of the same shape.
add_executable(bench_hostile_stream ${CMAKE_CURRENT_LIST_DIR}/hostile/bench_hostile_stream.cpp)
target_link_libraries(bench_hostile_stream PRIVATE vorlane_app)
