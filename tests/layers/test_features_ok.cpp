// A controller test builds on the features layer's test support alone.
#include "features/music/application/MusicController.h"
#include "features/music/data/DemoMusicRepository.h"
#include "support/TestUtil.h"

#include <QTest>

int main() {
    vorlane::MusicController controller(std::make_shared<vorlane::DemoMusicRepository>());
    return controller.generating() ? 1 : 0;
}
