# The chart card: definition parsing, number format, geometry, polling and the card itself.
vorlane_add_test(tst_chatchartdata LAYER features features/chat/tst_chatchartdata.cpp)
vorlane_add_test(tst_chatchartgeometry LAYER features features/chat/tst_chatchartgeometry.cpp)
vorlane_add_test(tst_chatchartpoll LAYER features features/chat/tst_chatchartpoll.cpp)
vorlane_add_test(tst_chatchartview features/chat/tst_chatchartview.cpp)
