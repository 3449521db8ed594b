# The chat page: one streamed chunk in conversations of 400 and 2000 messages against one of 2, to the
# painted message list.
if(TARGET vorlane_service_test_support)
  add_executable(bench_chatpage_stream ${CMAKE_CURRENT_LIST_DIR}/chatpage/bench_chatpage_stream.cpp)
  target_include_directories(bench_chatpage_stream PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_chatpage_stream PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
# A flick from the end to the top of a conversation of 2000 messages: the time of each frame.
if(TARGET vorlane_service_test_support)
  add_executable(bench_transcript_scroll ${CMAKE_CURRENT_LIST_DIR}/chatpage/bench_transcript_scroll.cpp)
  target_include_directories(bench_transcript_scroll PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_transcript_scroll PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
