# The music studio's submissions and polling over the fake backend and the manual timer source:
# the controller's own layer, without widgets.
vorlane_add_test(tst_musictasks LAYER features features/music/tst_musictasks.cpp)
target_link_libraries(tst_musictasks PRIVATE vorlane_service_test_support)
# The music page over a real controller, fake players and a fake microphone: the page's own
# library, without the main window.
vorlane_add_test(tst_musicworkspace features/music/tst_musicworkspace.cpp)
target_link_libraries(tst_musicworkspace PRIVATE vorlane_service_test_support)
