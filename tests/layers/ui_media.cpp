// Must not build: a unit of the UI layer that includes the media library.
#include "media/MediaPlayer.h"

int main() { return 0; }
