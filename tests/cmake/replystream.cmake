vorlane_add_test(tst_sseframer core/network/tst_sseframer.cpp)
vorlane_add_test(tst_completionevent core/network/tst_completionevent.cpp)
vorlane_add_test(tst_replystream core/network/tst_replystream.cpp)
