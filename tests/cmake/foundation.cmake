# Timers, session guards, background tasks and subscriptions; the views' sync batch and keyed rows.
vorlane_add_test(tst_asyncfoundation core/async/tst_asyncfoundation.cpp)
vorlane_add_test(tst_viewhelpers ui/widgets/tst_viewhelpers.cpp)
vorlane_add_test(tst_windowedrows ui/widgets/tst_windowedrows.cpp)
