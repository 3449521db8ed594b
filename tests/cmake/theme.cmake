# Theme, palette, navigation records and the animation clock.
vorlane_add_test(tst_theme core/theme/tst_theme.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_navigation core/navigation/tst_navigation.cpp)
