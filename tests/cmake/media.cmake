# The network picture loader and its widget; the media player (real libmpv with the null audio
# output, and the fake that view tests use).
vorlane_add_test(tst_pictureloader ui/widgets/tst_pictureloader.cpp)
vorlane_add_test(tst_mediaplayer media/tst_mediaplayer.cpp support/FakeMediaPlayer.h)
set_property(TEST tst_mediaplayer APPEND PROPERTY ENVIRONMENT "VORLANE_MPV_AO=null")
# Voice input: the recording flow over a scripted recorder, WAV files, the recording folder; the
# Qt Multimedia recorder for real under a private PulseAudio fed through a pipe.
vorlane_add_test(tst_voiceinput media/tst_voiceinput.cpp support/FakeVoiceRecorder.h)
vorlane_add_test(tst_audiosourcerecorder media/tst_audiosourcerecorder.cpp)
