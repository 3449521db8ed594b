# The advisor's welcome: layout, action cards, the avatar's sources and the scene's pulse.
vorlane_add_test(tst_advisorwelcome features/chat/welcome/tst_advisorwelcome.cpp
                 core/files/FileTestSupport.h features/chat/ScriptedChatRepository.h
                 support/ManualFrameClock.h support/ManualTimerSource.h support/ViewProbe.h)
