# Chat engine: records, advisors, history mapping, repositories, controller.
vorlane_add_test(tst_chatrecords features/chat/tst_chatrecords.cpp)
vorlane_add_test(tst_advisorcatalogue features/advisors/tst_advisorcatalogue.cpp)
vorlane_add_test(tst_chathistorymapper features/chat/tst_chathistorymapper.cpp)
vorlane_add_test(tst_mockchatrepository features/chat/tst_mockchatrepository.cpp)
vorlane_add_test(tst_apichatrepository features/chat/tst_apichatrepository.cpp)
target_link_libraries(tst_apichatrepository PRIVATE vorlane_service_test_support)
