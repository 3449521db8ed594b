# The dialog presentation, the confirmation and name dialogs, the animated menu, the reorderable
# column and the sidebar's group panel.
vorlane_add_test(tst_dialogroute ui/widgets/tst_dialogroute.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_kitmenuoptions ui/widgets/tst_kitmenuoptions.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_reorderablecolumn ui/widgets/tst_reorderablecolumn.cpp)
vorlane_add_test(tst_sessiondialogs app/shell/sidebar/tst_sessiondialogs.cpp support/ManualFrameClock.h
  support/DialogSteps.h)
vorlane_add_test(tst_sidebargrouppanel app/shell/sidebar/tst_sidebargrouppanel.cpp
  support/ManualFrameClock.h)
