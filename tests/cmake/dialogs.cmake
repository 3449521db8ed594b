# The dialog presentation, the confirmation and name dialogs, the animated menu, the reorderable
# column and the sidebar's group panel.
vorlane_add_test(tst_dialogroute core/widgets/tst_dialogroute.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_kitmenuoptions core/widgets/tst_kitmenuoptions.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_reorderablecolumn core/widgets/tst_reorderablecolumn.cpp)
vorlane_add_test(tst_sessiondialogs features/chat/tst_sessiondialogs.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_sidebargrouppanel features/chat/tst_sidebargrouppanel.cpp
  support/ManualFrameClock.h)
