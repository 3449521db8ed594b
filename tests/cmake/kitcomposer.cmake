# The kit's composer: its states in both themes, the Enter rule, the column, the select's chip.
vorlane_add_test(tst_kitcomposer ui/widgets/tst_kitcomposer.cpp support/ManualFrameClock.h)
