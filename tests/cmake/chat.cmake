# Chat engine: records, advisors, history mapping, repositories, controller.
vorlane_add_test(tst_chatrecords features/chat/tst_chatrecords.cpp)
