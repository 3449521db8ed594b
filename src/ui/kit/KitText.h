#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace vorlane {

// Plain text painted in a colour of the palette in effect (or a fixed colour), at a size and
// weight of the type scale. It never shows rich text and repaints on a theme change. Given a
// pixmap (setPixmap) it shows that instead.
class KitText : public Themed<QLabel> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    KitText(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
            Role role = &AppPalette::textPrimary, QWidget* parent = nullptr);

    void setRole(Role role);
    // A colour that does not change with the theme (the error red).
    void setFixedColor(const QColor& color);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role m_role;
    std::optional<QColor> m_fixed;
};

}  // namespace vorlane
