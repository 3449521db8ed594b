# The sidebar's project panel over a real project controller and the fake backend.
vorlane_add_test(tst_projectpanel features/chat/sidebar/tst_projectpanel.cpp)
