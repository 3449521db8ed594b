# The local stand-in backend, driven by the program's own services.
vorlane_add_test(tst_standin tools/tst_standin.cpp)
target_link_libraries(tst_standin PRIVATE vorlane_standin_routes vorlane_service_test_support)
