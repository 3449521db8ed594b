# The generation studios: their records.
vorlane_add_test(tst_generationrecords features/employees/tst_generationrecords.cpp)
