# The composer: keys, pickers and the picture limit, the upload strip and its cards, the box.
vorlane_add_test(tst_chatcomposer features/chat/tst_chatcomposer.cpp
  core/files/FileTestSupport.h)
