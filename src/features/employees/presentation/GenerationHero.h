#pragma once

#include <QWidget>

namespace vorlane {

// The editor's hero: the studio's picture, its blue headline and the subline under it, at its
// own size.
class GenerationHero : public QWidget {
    Q_OBJECT

public:
    GenerationHero(bool isVideo, QWidget* parent = nullptr);
};

}  // namespace vorlane
