# The account and settings dialog: layouts, menus, the casting switch, the profile, password and
# version roads, signing out and the memory section.
# It hosts the memory page, as the main window hands it in: the application's layer.
vorlane_add_test(tst_profiledialog LAYER app features/profile/tst_profiledialog.cpp
  support/ManualFrameClock.h)
