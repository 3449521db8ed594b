# Message attachments: file cards, thumbnails, icons, the local opener and the picture viewer.
vorlane_add_test(tst_chatattachments features/chat/tst_chatattachments.cpp
  core/files/FileTestSupport.h)
