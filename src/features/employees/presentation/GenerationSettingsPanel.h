#pragma once

#include "features/employees/presentation/GenerationComposerState.h"
#include "ui/theme/Themed.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vorlane {

class KitChoiceChip;
class KitSwitch;

// The settings of the page's kind: the ratio, quality and (video) duration chips, then for
// videos the sound switch, the reference material row with "管理", and the public materials.
class GenerationSettingsPanel : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int imageHeight = 235;
    static constexpr int videoHeight = 534;

    GenerationSettingsPanel(bool isVideo, QWidget* parent = nullptr);

    void setState(const GenerationComposerState& state,
                  const GenerationComposerCallbacks* callbacks);
    // The chip of a value, or null.
    KitChoiceChip* chip(const QString& label) const;
    KitSwitch* audioSwitch() const { return m_audio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* group(QWidget* parent, const QString& label, const QStringList& values,
                   std::function<void(const QString&)> onChoose);

    bool m_isVideo;
    const GenerationComposerCallbacks* m_callbacks = nullptr;
    QList<KitChoiceChip*> m_ratioChips;
    QList<KitChoiceChip*> m_qualityChips;
    QList<KitChoiceChip*> m_durationChips;
    KitSwitch* m_audio = nullptr;
};

}  // namespace vorlane
