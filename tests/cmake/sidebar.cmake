# The sidebar column: search, history rows and their menu steps, panels, avatar.
vorlane_add_test(tst_chatsidebar features/chat/tst_chatsidebar.cpp)
