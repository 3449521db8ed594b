# Infographics: the notation reader, the SVG writer, the canvas geometry and the card.
vorlane_add_test(tst_infographicdocument LAYER features features/chat/tst_infographicdocument.cpp)
target_compile_definitions(tst_infographicdocument PRIVATE
  VORLANE_INFOGRAPHIC_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/features/chat/golden")
vorlane_add_test(tst_infographicview features/chat/tst_infographicview.cpp)
