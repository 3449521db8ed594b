/*
 * Builds two plain pages, one with a centred message and one with a centred spinner. Each
 * constructor lays out its widgets between two stretches, and each paint event fills the page
 * through the same helper. The widgets are children of their page, so Qt deletes them with it and
 * the member pointers own nothing.
 */
#include "app/RootScreens.h"

#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// The screens fill themselves with the page background of the palette in effect, so the
// background animates with the text on a theme change.
void fillBackground(QWidget* screen) {
    // The palette is read at each paint and not stored. The temporary painter ends with this
    // statement, as it must before the paint event returns.
    QPainter(screen).fillRect(screen->rect(), AppPalette::of(screen).background);
}

}  // namespace

UnavailableScreen::UnavailableScreen(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("unavailable-screen"));
    auto* column = new QVBoxLayout(this);
    const int edge = tokens::space::xxl;
    column->setContentsMargins(edge, edge, edge, edge);
    // With no automatic spacing, the gaps are just the ones added below.
    column->setSpacing(0);
    // Shares the spare height equally with the stretch at the end, which keeps the group in the
    // middle.
    column->addStretch();
    // The colour is passed as a pointer to a palette member, not as a fixed value.
    m_icon = new KitGlyph(KitGlyph::cloudOff, 40, &AppPalette::textPrimary, this);
    m_icon->setObjectName(QStringLiteral("unavailable-icon"));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(tokens::space::l);
    m_title = new KitText(QStringLiteral("VorlaneAI 暂不可用"), tokens::type::title,
                          QFont::DemiBold, &AppPalette::textPrimary, this);
    m_title->setObjectName(QStringLiteral("unavailable-title"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(tokens::space::xs);
    // The default body style: 14 px in the primary text colour.
    m_text = new KitText(QStringLiteral("客户端服务配置不完整，请联系管理员。"), tokens::type::body,
                         QFont::Normal, &AppPalette::textPrimary, this);
    m_text->setObjectName(QStringLiteral("unavailable-text"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    column->addStretch();
}

void UnavailableScreen::paintEvent(QPaintEvent*) { fillBackground(this); }

RestoringScreen::RestoringScreen(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("restoring-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_spinner = new KitSpinner(36, 4, &AppPalette::accent, this);
    m_spinner->setObjectName(QStringLiteral("busy-spinner"));
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addStretch();
}

void RestoringScreen::paintEvent(QPaintEvent*) { fillBackground(this); }

}  // namespace vorlane
