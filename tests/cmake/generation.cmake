# The generation studios: their records, and the studio page over a real controller and the
# fake backend.
vorlane_add_test(tst_generationrecords LAYER features features/employees/tst_generationrecords.cpp)
vorlane_add_test(tst_generationworkspace features/employees/tst_generationworkspace.cpp)
# The result view's player on real libmpv, its clip served by the fake backend.
vorlane_add_test(tst_remotevideoplayer features/employees/tst_remotevideoplayer.cpp
  support/VideoClip.h)
# Full screen on a plain X server, where no window manager sizes the window.
find_program(VORLANE_XVFB_RUN xvfb-run)
if(VORLANE_XVFB_RUN)
  add_test(NAME tst_remotevideoplayer_x11
    COMMAND ${VORLANE_XVFB_RUN} -a -s "-screen 0 1440x900x24"
      $<TARGET_FILE:tst_remotevideoplayer> fullScreenCoversThePlayersScreen)
  set_tests_properties(tst_remotevideoplayer_x11 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
endif()
