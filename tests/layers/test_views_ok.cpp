// A view test builds on its feature's views, the kit and the view probe.
#include "features/music/presentation/MusicTrackList.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitButton.h"

#include <QTest>

int main() { return sizeof(vorlane::MusicTrackList) > 0 ? 0 : 1; }
