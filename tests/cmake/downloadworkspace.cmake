# The download manager page over a real controller and the fake backend.
vorlane_add_test(tst_downloadworkspace features/downloads/tst_downloadworkspace.cpp)
target_link_libraries(tst_downloadworkspace PRIVATE vorlane_service_test_support)
