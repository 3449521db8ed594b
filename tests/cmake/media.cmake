# The network picture loader and its widget.
vorlane_add_test(tst_pictureloader core/widgets/tst_pictureloader.cpp)
