# Chat engine: stop, retry, delete, forms, generated documents and the small settings.
vorlane_add_test(tst_chatturns features/chat/tst_chatturns.cpp)
