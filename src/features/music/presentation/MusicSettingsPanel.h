#pragma once

#include <QStringList>
#include <QWidget>

namespace vorlane {

class KitButton;
class KitChoiceChip;
class KitText;
class KitTextArea;

// The music composer's settings panel: its title and close button, the voice ("女声", "男声"),
// the style description with its counter and the style chips, which scroll when they do not fit.
// Holds the voice and the chips chosen, in the order chosen; emits changed() on each change.
class MusicSettingsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int styleLimit = 1000;
    static const QStringList& styleChips();

    explicit MusicSettingsPanel(QWidget* parent = nullptr);

    QString vocalGender() const { return m_vocalGender; }
    QStringList selectedStyles() const { return m_selectedStyles; }
    KitTextArea* styleField() const { return m_style; }
    // The chips in the order chosen, then the trimmed description, joined by ",".
    QString styleText() const;
    // Brings the voice buttons, the chips and the counter in line with the state.
    void sync();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void toggleStyle(const QString& label);

    QString m_vocalGender = QStringLiteral("f");
    QStringList m_selectedStyles;
    KitTextArea* m_style = nullptr;
    KitText* m_styleCounter = nullptr;
    KitButton* m_female = nullptr;
    KitButton* m_male = nullptr;
    QList<KitChoiceChip*> m_chips;
};

}  // namespace vorlane
