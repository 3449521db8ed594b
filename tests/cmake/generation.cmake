# The generation studios: their records, and the studio page over a real controller and the
# fake backend.
vorlane_add_test(tst_generationrecords LAYER features features/employees/tst_generationrecords.cpp)
vorlane_add_test(tst_generationworkspace features/employees/tst_generationworkspace.cpp)
# The result view's player on real libmpv, its clip served by the fake backend.
vorlane_add_test(tst_remotevideoplayer features/employees/tst_remotevideoplayer.cpp
  support/VideoClip.h)
