# The main window: layout, destinations, history actions, the message bar, scrolling, export and
# the chat workspace's delete confirmation, over real controllers and the fake backend.
vorlane_add_test(tst_chatpage app/shell/tst_chatpage.cpp)
target_link_libraries(tst_chatpage PRIVATE vorlane_window_test_support)
# The transcript as a window of a long conversation: views near the viewport only, reused while
# scrolling, kept in place when older messages arrive, followed from the end.
vorlane_add_test(tst_transcriptwindow app/shell/tst_transcriptwindow.cpp)
target_link_libraries(tst_transcriptwindow PRIVATE vorlane_window_test_support)
