# File downloads and the preview cache.
vorlane_add_test(tst_filedownload LAYER ui core/files/tst_filedownload.cpp core/files/FileTestSupport.h)
vorlane_add_test(tst_filepreviewcache core/files/tst_filepreviewcache.cpp core/files/FileTestSupport.h)
