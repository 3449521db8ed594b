# Theme, palette, navigation records and the animation clock.
vorlane_add_test(tst_theme ui/theme/tst_theme.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_desktopcolorscheme ui/theme/tst_desktopcolorscheme.cpp support/FakePortal.h)
target_link_libraries(tst_desktopcolorscheme PRIVATE Qt6::DBus)
vorlane_add_test(tst_desktopmotionpreference ui/animation/tst_desktopmotionpreference.cpp
  support/FakePortal.h support/ManualFrameClock.h)
target_link_libraries(tst_desktopmotionpreference PRIVATE Qt6::DBus)
vorlane_add_test(tst_navigation app/shell/tst_navigation.cpp)
vorlane_add_test(tst_animatedvalue ui/animation/tst_animatedvalue.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_framepacer ui/animation/tst_framepacer.cpp support/ManualFrameClock.h)
# All watch the desktop portal on the session bus, where the last two register a stand-in.
set_tests_properties(tst_theme tst_desktopcolorscheme tst_desktopmotionpreference
  PROPERTIES RESOURCE_LOCK desktop_portal_bus)
