# The composer: ten big pictures pending, memory held once their cards are shown.
add_executable(bench_composer_pictures ${CMAKE_CURRENT_LIST_DIR}/composer/bench_composer_pictures.cpp)
target_link_libraries(bench_composer_pictures PRIVATE vorlane_app)
