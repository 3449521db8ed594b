#include "app/shell/sidebar/SidebarSearchField.h"

#include "app/shell/sidebar/SidebarTiles.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace vorlane {

namespace {

constexpr qreal kRadius = 14;
constexpr int kIconSize = 20;
constexpr int kIconLeft = 12;

// The kit's field without its own fill and ring: the search box around it paints those.
class BareField : public KitTextField {
public:
    explicit BareField(const QString& hint, QWidget* parent) : KitTextField(hint, false, parent) {
        setFixedHeight(36);
        setTextMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent* event) override { QLineEdit::paintEvent(event); }
};

}  // namespace

SidebarSearchField::SidebarSearchField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(38);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kIconLeft + kIconSize + 8, 1, 10, 1);
    row->setSpacing(0);
    m_field = new BareField(QStringLiteral("搜索历史会话..."), this);
    m_field->setObjectName(QStringLiteral("sidebar-history-search"));
    m_field->setFont(tokens::font(14));
    m_field->installEventFilter(this);
    row->addWidget(m_field);
    setFocusProxy(m_field);
    setCursor(Qt::IBeamCursor);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (auto action = m_onChanged) action(text);
    });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void SidebarSearchField::setOnChanged(std::function<void(const QString&)> onChanged) {
    m_onChanged = std::move(onChanged);
}

QString SidebarSearchField::text() const { return m_field->text(); }

bool SidebarSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void SidebarSearchField::mousePressEvent(QMouseEvent* event) {
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void SidebarSearchField::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(r, kRadius, kRadius);
    painter.fillPath(shape, p.surfaceMuted);
    // The focus ring.
    if (m_field->hasFocus()) painter.strokePath(shape, QPen(p.borderStrong, 1));
    paintTintedAsset(painter, QStringLiteral("assets/images/original/search.png"),
                     QRectF(kIconLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                     p.textMuted, devicePixelRatioF());
}

}  // namespace vorlane
