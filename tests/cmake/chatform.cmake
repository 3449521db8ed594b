# The confirmation form of an answer: its description, controls, submission and life.
vorlane_add_test(tst_chatconfirmform features/chat/tst_chatconfirmform.cpp)
