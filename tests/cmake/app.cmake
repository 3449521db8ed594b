# The application root: screens, restore, sign-in acceptance, sign-out, account callbacks.
vorlane_add_test(tst_vorlaneapp app/tst_vorlaneapp.cpp)
target_link_libraries(tst_vorlaneapp PRIVATE vorlane_service_test_support)
# The windowed lists (downloads, memories) walked by keyboard with more rows than fit.
vorlane_add_test(tst_listkeyboard app/tst_listkeyboard.cpp)
