# Chat engine: stop, retry, delete, forms, generated documents and the small settings.
vorlane_add_test(tst_chatturns LAYER features features/chat/tst_chatturns.cpp)
vorlane_add_test(tst_chatturnflow LAYER features features/chat/tst_chatturnflow.cpp)
target_link_libraries(tst_chatturnflow PRIVATE vorlane_service_test_support)
