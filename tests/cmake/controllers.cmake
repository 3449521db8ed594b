# Controllers of the studios and the library: first loads, sign-out and disposal. They link the
# features library alone, so none can reach for a widget.
foreach(test employees/tst_generationcontroller employees/tst_generationruns music/tst_musiccontroller ppt/tst_pptcontroller
             projects/tst_projectcontroller downloads/tst_downloadcontroller
             memory/tst_memorycontroller)
  get_filename_component(name ${test} NAME)
  vorlane_add_test(${name} LAYER features features/${test}.cpp)
  target_link_libraries(${name} PRIVATE vorlane_service_test_support)
endforeach()
