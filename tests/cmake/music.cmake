# The music studio's submissions and polling over the fake backend and the manual timer source:
# the controller's own layer, without widgets.
vorlane_add_test(tst_musictasks LAYER core features/music/tst_musictasks.cpp)
target_link_libraries(tst_musictasks PRIVATE vorlane_features vorlane_service_test_support)
# The music page over a real controller, fake players and a fake microphone: the page's own
# library, without the main window.
vorlane_add_test(tst_musicworkspace LAYER media features/music/tst_musicworkspace.cpp)
target_link_libraries(tst_musicworkspace PRIVATE vorlane_views_music vorlane_service_test_support)
# The core tests' precompiled header has no Qt Gui; this test compiles without one.
set_target_properties(tst_musicworkspace PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
