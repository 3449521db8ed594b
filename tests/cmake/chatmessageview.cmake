# The message view: parts by phase, tool rows, links, reading aloud, plain text, updates in place.
vorlane_add_test(tst_chatmessageview features/chat/tst_chatmessageview.cpp
                 core/files/FileTestSupport.h support/ManualFrameClock.h support/ViewProbe.h)
# What assistive technology reads of a message: an answer's text and links, a user's bubble.
vorlane_add_test(tst_messageaccessibility features/chat/tst_messageaccessibility.cpp)
