# The account and settings dialog: layouts, menus, the casting switch, the profile, password and
# version roads, signing out and the memory section.
vorlane_add_test(tst_profiledialog features/profile/tst_profiledialog.cpp support/ManualFrameClock.h)
target_link_libraries(tst_profiledialog PRIVATE vorlane_app)
