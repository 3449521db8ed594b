# A huge answer in the main window: the longest main-thread step while 5 MB arrive in one event or
# a stored 5 MB answer is opened, against a 100 KB answer.
if(TARGET vorlane_service_test_support)
  add_executable(bench_huge_answer ${CMAKE_CURRENT_LIST_DIR}/hugeanswer/bench_huge_answer.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/message/MessageText.h)
  target_link_libraries(bench_huge_answer PRIVATE vorlane_service_test_support vorlane_test_support)
endif()
