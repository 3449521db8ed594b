# Backend services: account, update check, uploads, advisors, conversations, chat operations.
add_library(vorlane_service_test_support STATIC support/FakeEndpoints.cpp support/FakeEndpoints.h
  support/ExchangeTable.h)
target_link_libraries(vorlane_service_test_support PUBLIC vorlane_test_core)

foreach(name servicerecords authapi versionapi fileapi agentapi sessionapi chatapi backendservices)
  vorlane_add_test(tst_${name} core/network/services/tst_${name}.cpp)
  target_link_libraries(tst_${name} PRIVATE vorlane_service_test_support)
endforeach()
