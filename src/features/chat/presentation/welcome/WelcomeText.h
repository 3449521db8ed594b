#pragma once

#include "features/chat/presentation/welcome/WrappedText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QWidget>

namespace vorlane {

// One centred paragraph of the welcome (the tagline, a detail line): plain text that wraps at
// the widget's width, in a palette colour that follows the theme.
class WelcomeText : public Themed<QWidget> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    WelcomeText(qreal pixelSize, qreal lineHeight, Role role, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text.text(); }
    QColor color() const;
    int naturalWidth() const { return m_text.naturalWidth(); }
    int lineCount(int width) const { return m_text.lineCount(width); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WrappedText m_text;
    Role m_role;
};

}  // namespace vorlane
