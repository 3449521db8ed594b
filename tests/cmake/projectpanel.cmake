# The sidebar's project panel over a real project controller and the fake backend.
vorlane_add_test(tst_projectpanel app/shell/sidebar/tst_projectpanel.cpp)
target_link_libraries(tst_projectpanel PRIVATE vorlane_service_test_support)
