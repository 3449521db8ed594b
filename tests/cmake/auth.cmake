# Shared widgets (message bar, modal barrier) and the sign-in page.
vorlane_add_test(tst_messagebar ui/widgets/tst_messagebar.cpp)
vorlane_add_test(tst_modalbarrier ui/widgets/tst_modalbarrier.cpp)
vorlane_add_test(tst_authpage features/auth/tst_authpage.cpp)
target_link_libraries(tst_authpage PRIVATE vorlane_service_test_support)
