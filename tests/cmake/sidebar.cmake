# The sidebar column: search, history rows and their menu steps, panels, avatar.
vorlane_add_test(tst_chatsidebar app/shell/sidebar/tst_chatsidebar.cpp)
