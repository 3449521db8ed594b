# Download throughput and memory: streaming a large file to disk against reading and discarding
# the same response with a bare QNetworkAccessManager. Run: bench_download [--mib N] [--rounds N]
find_package(Threads REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/download/bench_download.cpp)
target_link_libraries(bench_download PRIVATE vorlane_core PkgConfig::HTTPLIB Threads::Threads)
