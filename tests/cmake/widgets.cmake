# Shared visual elements, with small test pictures in a resource of their own.
vorlane_add_test(tst_sharedwidgets ui/widgets/tst_sharedwidgets.cpp support/ManualFrameClock.h)
qt_add_resources(tst_sharedwidgets "test_assets"
  PREFIX "/"
  BASE ui/widgets/data
  FILES ui/widgets/data/assets/test/shape.png ui/widgets/data/assets/test/shape@2x.png
        ui/widgets/data/assets/test/plain.png)
vorlane_add_test(tst_dragscrolling ui/widgets/tst_dragscrolling.cpp support/ManualFrameClock.h)
# The full-window picture viewer: fit, wheel zoom, drag pan, close and its layer's fade.
vorlane_add_test(tst_imagepreview ui/widgets/tst_imagepreview.cpp support/ManualFrameClock.h
  support/PointerEvents.h)
# The widget kit: every control's states in both themes, the ripple, spinners, scroll bar.
vorlane_add_test(tst_kit ui/widgets/tst_kit.cpp support/ManualFrameClock.h support/KitStates.h)
# The unavailable screen and the restore spinner.
vorlane_add_test(tst_startscreens app/tst_startscreens.cpp support/ManualFrameClock.h)
