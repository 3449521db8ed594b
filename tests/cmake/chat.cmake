# Chat engine: records, advisors, history mapping, repositories, controller.
vorlane_add_test(tst_chatrecords LAYER features features/chat/tst_chatrecords.cpp)
vorlane_add_test(tst_advisorcatalogue LAYER features features/advisors/tst_advisorcatalogue.cpp)
vorlane_add_test(tst_chathistorymapper LAYER features features/chat/tst_chathistorymapper.cpp)
vorlane_add_test(tst_mockchatrepository LAYER features features/chat/tst_mockchatrepository.cpp)
vorlane_add_test(tst_apichatrepository LAYER features features/chat/tst_apichatrepository.cpp)
target_link_libraries(tst_apichatrepository PRIVATE vorlane_service_test_support)
vorlane_add_test(tst_chatcontroller LAYER features features/chat/tst_chatcontroller.cpp)
target_link_libraries(tst_chatcontroller PRIVATE vorlane_service_test_support)
