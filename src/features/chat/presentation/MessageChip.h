#pragma once

#include <QAbstractButton>
#include <QChar>

namespace vorlane {

class KitInteraction;

// A tappable outlined chip: an optional icon glyph and one line of plain text, painted as
// written (an "&" is no mnemonic; text() holds it doubled). Source links and follow-up questions.
class MessageChip : public QAbstractButton {
    Q_OBJECT

public:
    enum class Style { source, question };

    explicit MessageChip(Style style, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    Style style() const { return m_style; }
    const KitInteraction& interaction() const { return *m_interaction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF textRect() const;

    Style m_style;
    QString m_label;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
