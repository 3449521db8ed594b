# The slides studio: generation runs and the user's templates over the manual clock, and the
# page over a real controller and the fake backend.
vorlane_add_test(tst_pptruns LAYER features features/ppt/tst_pptruns.cpp features/ppt/PptTestSupport.h)
target_link_libraries(tst_pptruns PRIVATE vorlane_service_test_support)
vorlane_add_test(tst_pptworkspace features/ppt/tst_pptworkspace.cpp features/ppt/PptTestSupport.h)
target_link_libraries(tst_pptworkspace PRIVATE vorlane_service_test_support)
