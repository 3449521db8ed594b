# Shared visual elements, with small test pictures in a resource of their own.
vorlane_add_test(tst_sharedwidgets core/widgets/tst_sharedwidgets.cpp support/ManualFrameClock.h)
qt_add_resources(tst_sharedwidgets "test_assets"
  PREFIX "/"
  BASE core/widgets/data
  FILES core/widgets/data/assets/test/shape.png core/widgets/data/assets/test/shape@2x.png
        core/widgets/data/assets/test/plain.png)
vorlane_add_test(tst_dragscrolling core/widgets/tst_dragscrolling.cpp support/ManualFrameClock.h)
# The widget kit: every control's states in both themes, the ripple, spinners, scroll bar.
vorlane_add_test(tst_kit core/widgets/tst_kit.cpp support/ManualFrameClock.h)
# The unavailable screen and the restore spinner.
vorlane_add_test(tst_startscreens core/widgets/tst_startscreens.cpp support/ManualFrameClock.h)
