# The chart card: definition parsing, number format, geometry, polling and the card itself.
vorlane_add_test(tst_chatchartdata features/chat/tst_chatchartdata.cpp)
vorlane_add_test(tst_chatchartgeometry features/chat/tst_chatchartgeometry.cpp)
vorlane_add_test(tst_chatchartpoll features/chat/tst_chatchartpoll.cpp)
vorlane_add_test(tst_chatchartview features/chat/tst_chatchartview.cpp)
