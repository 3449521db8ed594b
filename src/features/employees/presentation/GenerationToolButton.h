#pragma once

#include "ui/kit/KitPressable.h"

#include <QChar>
#include <QColor>
#include <QString>

namespace vorlane {

class AnimatedValue;
class KitSpinner;

// A box of a toolbar: 34 px high, a light blue fill while selected, its content at 45 % while
// disabled; fill and opacity follow over 90 ms.
class GenerationToolButton : public KitPressable {
    Q_OBJECT

public:
    GenerationToolButton(QChar glyph, int glyphSize, QString text, QColor colour,
                         QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setText(const QString& text);
    // A spinner in place of the content.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    double contentOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void changeEvent(QEvent* event) override;

private:
    QChar m_glyph;
    int m_glyphSize;
    QString m_text;
    QColor m_colour;
    bool m_selected = false;
    bool m_busy = false;
    AnimatedValue* m_selection;
    AnimatedValue* m_enabled;
    KitSpinner* m_spinner;
};

}  // namespace vorlane
