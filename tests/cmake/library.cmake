# Library, generation, slide and music services.
foreach(name chatexportapi folderapi memoryapi completionapi materialapi storageapi pptapi musicapi)
  vorlane_add_test(tst_${name} core/network/library/tst_${name}.cpp core/network/library/LibraryFixture.h)
  target_link_libraries(tst_${name} PRIVATE vorlane_service_test_support)
endforeach()
