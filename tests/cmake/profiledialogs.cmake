# The profile, password and update cards of the account dialog.
vorlane_add_test(tst_profiledialogs features/profile/tst_profiledialogs.cpp
  support/ManualFrameClock.h)
