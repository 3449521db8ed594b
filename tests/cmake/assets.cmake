# The program's pictures and icon font in the resource.
vorlane_add_test(tst_appassets LAYER app ui/assets/tst_appassets.cpp)
