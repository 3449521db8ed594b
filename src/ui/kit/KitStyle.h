#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QSet>

class QApplication;

namespace vorlane {

// The program's style: Fusion for what the kit does not paint, with the kit's thin scroll bar
// (no arrows, a rounded thumb in the palette's colours that widens under the pointer) and a
// readable bullet for hidden text. The style repaints the scroll bars it polished when the
// theme changes (one hook for all of them).
class KitStyle : public QProxyStyle {
    Q_OBJECT

public:
    // The bullet of hidden text.
    static constexpr char16_t passwordCharacter = u'\u25CF';

    KitStyle();

    // Makes a new KitStyle the application's style.
    static void install(QApplication& app);
    // Gives `widget` the kit's style unless it already has it through the application.
    static void ensureOn(QWidget* widget);
    // A scroll bar thinner or thicker than the kit's default extent.
    static void setScrollBarExtent(QWidget* scrollBar, int extent);
    // The width a one-line text needs, its exact advance rounded up: a width rounded down makes
    // the text cut itself with an ellipsis when given just that width.
    static int textWidth(const QFont& font, const QString& text);
    // The text cut with an ellipsis to `width`, measured exactly.
    static QString elided(const QFont& font, const QString& text, qreal width);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    QSet<QObject*> m_scrollBars;
};

// The palette roles a text field draws with: a clear base (the fill is painted by the field),
// `text`, the muted hint and the selection of the palette in effect; `disabledText` and
// `disabledPlaceholder` while disabled. Sets only what differs.
void applyTextFieldPalette(QWidget* field, const QColor& text, const QColor& disabledText,
                           const QColor& disabledPlaceholder);

}  // namespace vorlane
