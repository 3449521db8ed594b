# The network picture loader and its widget; the media player (real libmpv with the null audio
# output, and the fake that view tests use).
vorlane_add_test(tst_pictureloader ui/widgets/tst_pictureloader.cpp)
vorlane_add_test(tst_mediaplayer media/tst_mediaplayer.cpp support/FakeMediaPlayer.h)
set_property(TEST tst_mediaplayer APPEND PROPERTY ENVIRONMENT "VORLANE_MPV_AO=null")
# The video view: real libmpv drawing clips the test writes, in the software surface offscreen
# (once more at a device pixel ratio of 2), the screen inhibitor against a stand-in screen saver
# on a D-Bus daemon of the test's own; the OpenGL surface on a virtual X display.
vorlane_add_test(tst_videoview media/tst_videoview.cpp support/FakeScreenSaver.h
  support/VideoClip.h)
# They link Widgets beside the media library, so the media layer's precompiled header (built
# without Gui) does not fit them.
target_link_libraries(tst_videoview PRIVATE Qt6::Widgets Qt6::DBus)
set_target_properties(tst_videoview PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
add_test(NAME tst_videoview_scaled
  COMMAND tst_videoview theFirstFrameShowsTheBarsFittedOnBlack)
set_tests_properties(tst_videoview_scaled PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2" TIMEOUT 120)
find_program(VORLANE_XVFB_RUN xvfb-run)
if(VORLANE_XVFB_RUN)
  add_executable(tst_videoview_gl media/tst_videoview_gl.cpp support/VideoClip.h)
  target_link_libraries(tst_videoview_gl PRIVATE vorlane_test_core vorlane_media Qt6::Widgets)
  set_target_properties(tst_videoview_gl PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  add_test(NAME tst_videoview_gl
    COMMAND ${VORLANE_XVFB_RUN} -a -s "-screen 0 640x480x24" $<TARGET_FILE:tst_videoview_gl>)
  # Xvfb renders OpenGL in software only, where the program takes the software surface: asked
  # for, the OpenGL one.
  set_tests_properties(tst_videoview_gl PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;VORLANE_VIDEO_RENDERER=opengl"
    SKIP_REGULAR_EXPRESSION "\nSKIP   : "
    TIMEOUT 120)
  # The start on an X server: no OpenGL until a video view shows, then the surface the display
  # suits (software on Xvfb), or the OpenGL one when asked for.
  add_executable(tst_videostartup media/tst_videostartup.cpp support/VideoClip.h)
  target_link_libraries(tst_videostartup PRIVATE vorlane_test_core vorlane_media Qt6::Widgets)
  set_target_properties(tst_videostartup PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  add_test(NAME tst_videostartup
    COMMAND ${VORLANE_XVFB_RUN} -a -s "-screen 0 640x480x24" $<TARGET_FILE:tst_videostartup>)
  add_test(NAME tst_videostartup_gl
    COMMAND ${VORLANE_XVFB_RUN} -a -s "-screen 0 640x480x24" $<TARGET_FILE:tst_videostartup>)
  set_tests_properties(tst_videostartup PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
  set_tests_properties(tst_videostartup_gl PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;VORLANE_VIDEO_RENDERER=opengl" TIMEOUT 120)
endif()
# Voice input: the recording flow over a scripted recorder, WAV files, the recording folder; the
# Qt Multimedia recorder for real under a private PulseAudio fed through a pipe.
vorlane_add_test(tst_voiceinput media/tst_voiceinput.cpp support/FakeVoiceRecorder.h)
vorlane_add_test(tst_audiosourcerecorder media/tst_audiosourcerecorder.cpp)
# It asks Qt Multimedia which inputs it sees; the media layer's precompiled header lacks it.
target_link_libraries(tst_audiosourcerecorder PRIVATE Qt6::Multimedia)
set_target_properties(tst_audiosourcerecorder PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
