# The main window: layout, destinations, history actions, the message bar, scrolling, export and
# the chat workspace's delete confirmation, over real controllers and the fake backend.
vorlane_add_test(tst_chatpage app/shell/tst_chatpage.cpp)
target_link_libraries(tst_chatpage PRIVATE vorlane_app vorlane_service_test_support)
