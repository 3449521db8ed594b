# The projects page over a real project controller and the fake backend, and its card opened in
# the main window.
vorlane_add_test(tst_projectworkspace LAYER app features/projects/tst_projectworkspace.cpp)
target_link_libraries(tst_projectworkspace PRIVATE vorlane_window_test_support)
