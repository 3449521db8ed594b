# The main window: studio progress notifications with 50 sidebar rows against none.
if(TARGET vorlane_service_test_support)
  add_executable(bench_shell_notifications ${CMAKE_CURRENT_LIST_DIR}/shell/bench_shell_notifications.cpp)
  target_include_directories(bench_shell_notifications PRIVATE ${PROJECT_SOURCE_DIR}/tests/features/chat)
  target_link_libraries(bench_shell_notifications PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
