# The kit's text fields, search field and text-input dialog: their states in both themes, their
# setups, the limit and the dialog's answers.
vorlane_add_test(tst_kitfields ui/widgets/tst_kitfields.cpp support/ManualFrameClock.h
  support/TestUtil.h support/KitStates.h support/DialogSteps.h)
