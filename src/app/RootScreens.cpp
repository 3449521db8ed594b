#include "app/RootScreens.h"

#include "core/assets/AppAssets.h"
#include "core/theme/AppPalette.h"
#include "core/theme/AppThemeState.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// An outlined glyph of the icon font, drawn in the palette's primary text colour.
class IconGlyph : public QWidget {
public:
    IconGlyph(QChar glyph, int size, QWidget* parent = nullptr)
        : QWidget(parent), m_glyph(glyph), m_size(size) {
        setFixedSize(size, size);
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QString family = AppAssets::loadIconFont();
        if (family.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(family);
        font.setPixelSize(m_size);
        p.setFont(font);
        p.setPen(AppPalette::of(this).textPrimary);
        p.drawText(rect(), Qt::AlignCenter, QString(m_glyph));
    }

private:
    QChar m_glyph;
    int m_size;
};

constexpr QChar kCloudOff(0xE08D);

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

}  // namespace

UnavailableScreen::UnavailableScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unavailable-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch();
    m_icon = new IconGlyph(kCloudOff, 40, this);
    m_icon->setObjectName(QStringLiteral("unavailable-icon"));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = new QLabel(QStringLiteral("VorlaneAI 暂不可用"), this);
    m_title->setObjectName(QStringLiteral("unavailable-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_text = new QLabel(QStringLiteral("客户端服务配置不完整，请联系管理员。"), this);
    m_text->setObjectName(QStringLiteral("unavailable-text"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    column->addStretch();
    applyPalette();
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            &UnavailableScreen::applyPalette);
}

void UnavailableScreen::applyPalette() {
    const AppPalette& palette = AppPalette::of(this);
    setTextColor(m_title, palette.textPrimary);
    setTextColor(m_text, palette.textSecondary);
}

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("busy-spinner"));
    setFixedSize(sizeHint());
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void BusySpinner::showEvent(QShowEvent*) { m_timer->start(); }
void BusySpinner::hideEvent(QHideEvent*) { m_timer->stop(); }

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppPalette::of(this).accent, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts angles in 1/16 degree, anticlockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

RestoringScreen::RestoringScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("restoring-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new BusySpinner(this), 0, Qt::AlignCenter);
    layout->addStretch();
}

SignedInPage::SignedInPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signed-in-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    m_greeting = new QLabel(this);
    m_greeting->setObjectName(QStringLiteral("signed-in-name"));
    QFont font = m_greeting->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    m_greeting->setFont(font);
    m_greeting->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_greeting);
    layout->addSpacing(16);
    m_signOut = new QPushButton(QStringLiteral("退出登录"), this);
    m_signOut->setObjectName(QStringLiteral("sign-out"));
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setFixedHeight(40);
    m_signOut->setMinimumWidth(160);
    layout->addWidget(m_signOut, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_signOut, &QPushButton::clicked, this, &SignedInPage::signOutRequested);
    applyPalette();
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, &SignedInPage::applyPalette);
}

void SignedInPage::setDisplayName(const QString& name) { m_greeting->setText(name); }

void SignedInPage::applyPalette() {
    const AppPalette& palette = AppPalette::of(this);
    setTextColor(m_greeting, palette.textPrimary);
    m_signOut->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 0 20px; font-size: 14px; }")
            .arg(palette.accent.name(QColor::HexArgb), palette.background.name(QColor::HexArgb)));
}

}  // namespace vorlane
