# The music studio's submissions and polling over the fake backend and the manual timer source:
# the controller's own layer, without widgets.
vorlane_add_test(tst_musictasks LAYER core features/music/tst_musictasks.cpp)
target_link_libraries(tst_musictasks PRIVATE vorlane_features vorlane_service_test_support)
