# Chat engine: sending a question and folding the streamed reply.
vorlane_add_test(tst_chatsend features/chat/tst_chatsend.cpp)
vorlane_add_test(tst_chatfold features/chat/tst_chatfold.cpp)
