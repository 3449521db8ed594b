# An answer streamed into the painted Markdown view: the last thousand chunks against the first.
add_executable(bench_markdown_stream ${CMAKE_CURRENT_LIST_DIR}/bench_markdown_stream.cpp)
target_include_directories(bench_markdown_stream PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_markdown_stream PRIVATE vorlane_app)
