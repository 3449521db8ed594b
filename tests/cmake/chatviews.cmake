# The Markdown subset of answers: the parser and the painted view.
vorlane_add_test(tst_markdownparser LAYER features features/chat/tst_markdownparser.cpp)
vorlane_add_test(tst_simplemarkdown features/chat/tst_simplemarkdown.cpp support/ManualFrameClock.h)
vorlane_add_test(tst_markdowngrowth features/chat/tst_markdowngrowth.cpp)
