# Chat engine: sending a question and folding the streamed reply.
vorlane_add_test(tst_chatsend LAYER features features/chat/tst_chatsend.cpp)
vorlane_add_test(tst_chatfold LAYER features features/chat/tst_chatfold.cpp)
