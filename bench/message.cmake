# The message view: an answer streamed into it, one growing block streamed into it, and a long
# conversation opened in the main window.
add_executable(bench_message_stream ${CMAKE_CURRENT_LIST_DIR}/message/bench_message_stream.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/message/MessageText.h)
target_link_libraries(bench_message_stream PRIVATE vorlane_app)
add_executable(bench_block_growth ${CMAKE_CURRENT_LIST_DIR}/message/bench_block_growth.cpp)
target_link_libraries(bench_block_growth PRIVATE vorlane_app)
# Opening a conversation of 40, 400 and 2000 messages in the main window, probes interleaved.
if(TARGET vorlane_service_test_support)
  add_executable(bench_conversation_open
                 ${CMAKE_CURRENT_LIST_DIR}/message/bench_conversation_open.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/message/MessageText.h
                 ${CMAKE_CURRENT_LIST_DIR}/message/StoredConversation.h)
  target_include_directories(bench_conversation_open PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_conversation_open PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
