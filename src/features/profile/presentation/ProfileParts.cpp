#include "features/profile/presentation/ProfileParts.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/GlyphIcon.h"
#include "ui/widgets/PictureLoader.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

void repaintOnThemeChange(QWidget* widget) {
    QObject::connect(&AppThemeState::instance(), &AppThemeState::changed, widget,
                     qOverload<>(&QWidget::update));
}

QPainterPath circle(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

QFont iconFont(int size) {
    QFont font(AppAssets::loadIconFont());
    font.setPixelSize(size);
    return font;
}

void paintGlyph(QPainter& painter, const QRectF& box, QChar glyph, int size, const QColor& color) {
    if (AppAssets::loadIconFont().isEmpty()) return;
    painter.save();
    painter.setFont(iconFont(size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(glyph));
    painter.restore();
}

}  // namespace

QString sectionLabel(AccountSection section) {
    switch (section) {
        case AccountSection::basic:
            return QStringLiteral("基础设置");
        case AccountSection::memory:
            return QStringLiteral("记忆管理");
        case AccountSection::security:
            return QStringLiteral("账户安全");
        case AccountSection::updates:
            return QStringLiteral("更新检测");
    }
    return {};
}

QChar sectionGlyph(AccountSection section) {
    switch (section) {
        case AccountSection::basic:
            return accountglyph::settings;
        case AccountSection::memory:
            return accountglyph::clock;
        case AccountSection::security:
            return accountglyph::lock;
        case AccountSection::updates:
            return accountglyph::hardDriveDownload;
    }
    return {};
}

QString sectionKey(AccountSection section) {
    switch (section) {
        case AccountSection::basic:
            return QStringLiteral("basic");
        case AccountSection::memory:
            return QStringLiteral("memory");
        case AccountSection::security:
            return QStringLiteral("security");
        case AccountSection::updates:
            return QStringLiteral("updates");
    }
    return {};
}

const QList<AccountSection>& accountSections() {
    static const QList<AccountSection> all{AccountSection::basic, AccountSection::memory,
                                           AccountSection::security, AccountSection::updates};
    return all;
}

// ---- OneLineText ----

OneLineText::OneLineText(const QString& text, int pixelSize, QFont::Weight weight, Role role,
                         QWidget* parent)
    : KitText(text, pixelSize, weight, role, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString OneLineText::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize OneLineText::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height()};
}

QSize OneLineText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void OneLineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

// ---- RemoteAvatar ----

RemoteAvatar::RemoteAvatar(const std::optional<QString>& url, int size, int fallbackSize,
                           QWidget* parent)
    : QWidget(parent), m_size(size), m_fallbackSize(fallbackSize) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUrl(url);
}

void RemoteAvatar::setUrl(const std::optional<QString>& url) {
    const QString trimmed = url ? url->trimmed() : QString();
    if (trimmed == m_url && (m_loading || !m_image.isNull() || m_failed || trimmed.isEmpty()))
        return;
    m_url = trimmed;
    m_image = QImage();
    m_failed = false;
    ++m_generation;
    if (!m_url.isEmpty()) load();
    update();
}

bool RemoteAvatar::showsFallback() const { return m_url.isEmpty() || m_failed; }

void RemoteAvatar::load() {
    m_loading = true;
    const qreal ratio = devicePixelRatioF();
    const int device = int(std::ceil(m_size * ratio));
    const QPointer<RemoteAvatar> self(this);
    const quint64 generation = m_generation;
    auto run = [](QPointer<RemoteAvatar> self, quint64 generation, QString url,
                  QSize size) -> QCoro::Task<> {
        QImage image = co_await PictureLoader::shared().load(url, size, PictureFit::cover);
        if (!self || self->m_generation != generation) co_return;
        self->m_loading = false;
        self->m_image = image;
        self->m_failed = image.isNull();
        self->update();
    };
    auto task = run(self, generation, m_url, QSize(device, device));
}

void RemoteAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (!m_image.isNull()) {
        painter.setClipPath(circle(box));
        // Cover: the decoded picture at least fills the circle; centre it.
        QSizeF shown = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        const qreal scale = std::max(box.width() / std::max<qreal>(1, shown.width()),
                                     box.height() / std::max<qreal>(1, shown.height()));
        shown *= scale;
        const QRectF target(box.center() - QPointF(shown.width(), shown.height()) / 2, shown);
        painter.drawImage(target, m_image);
        return;
    }
    if (!showsFallback()) return;
    const QPixmap fallback = AppAssets::pixmap(fallbackAsset, QSize(m_fallbackSize, m_fallbackSize),
                                               devicePixelRatioF());
    const QRectF target(box.center() - QPointF(m_fallbackSize, m_fallbackSize) / 2.0,
                        QSizeF(m_fallbackSize, m_fallbackSize));
    painter.drawPixmap(target, fallback, QRectF(fallback.rect()));
}

// ---- Avatar ----

Avatar::Avatar(const std::optional<QByteArray>& bytes, const std::optional<QString>& url,
               bool small, QWidget* parent)
    : QWidget(parent), m_diameter(small ? smallSize : largeSize) {
    setFixedSize(m_diameter, m_diameter);
    m_remote = new RemoteAvatar(url, m_diameter, small ? 19 : 38, this);
    repaintOnThemeChange(this);
    setSource(bytes, url);
}

void Avatar::setSource(const std::optional<QByteArray>& bytes, const std::optional<QString>& url) {
    if (bytes != m_bytes) {
        m_bytes = bytes;
        m_decoded = QImage();
        m_decodedFor = QSize();
    }
    m_remote->setVisible(!m_bytes);
    if (!m_bytes) m_remote->setUrl(url);
    update();
}

void Avatar::decodeFor(QSize deviceSize) {
    if (m_decodedFor == deviceSize) return;
    m_decodedFor = deviceSize;
    ++m_decodes;
    QByteArray data = *m_bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > 0 && original.height() > 0) {
        // Scaled so that the picture covers the circle.
        const qreal scale = std::max(qreal(deviceSize.width()) / original.width(),
                                     qreal(deviceSize.height()) / original.height());
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(original.width() * scale))),
                                   std::max(1, int(std::ceil(original.height() * scale)))));
    }
    m_decoded = reader.read();
}

void Avatar::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.surface);
    painter.drawEllipse(box);
    if (m_bytes) {
        const qreal ratio = devicePixelRatioF();
        const int device = int(std::ceil(m_diameter * ratio));
        decodeFor(QSize(device, device));
        if (!m_decoded.isNull()) {
            painter.save();
            painter.setClipPath(circle(QRectF(rect())));
            const QSizeF shown = QSizeF(m_decoded.size()) / ratio;
            const QRectF target(
                QRectF(rect()).center() - QPointF(shown.width(), shown.height()) / 2, shown);
            painter.drawImage(target, m_decoded);
            painter.restore();
        }
    }
}

// ---- ValueButton ----

ValueButton::ValueButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setText(label);
    setFont(tokens::font(13));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize ValueButton::sizeHint() const {
    return {std::max(minWidth, fontMetrics().horizontalAdvance(text()) + 24), buttonHeight};
}

void ValueButton::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 18, 18);
    painter.fillPath(shape, p.surfaceMuted);
    m_interaction->paint(painter, shape);
    painter.strokePath(shape, QPen(p.border, 1));
    painter.setFont(font());
    painter.setPen(p.textSecondary);
    const QRect text = rect().adjusted(12, 0, -12, 0);
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
}

// ---- SettingsRow ----

SettingsRow::SettingsRow(QChar icon, const QString& label, QWidget* trailing,
                         std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent),
      m_trailing(trailing),
      m_onTap(std::move(onTap)),
      m_interaction(new KitInteraction(this)) {
    setText(label);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    row->addWidget(new GlyphIcon(icon, 20, &AppPalette::textPrimary, this));
    row->addSpacing(14);
    m_label = new KitText(label, 15, QFont::Normal, &AppPalette::textSecondary, this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);
    if (m_trailing) row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    if (m_onTap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (auto action = m_onTap) action();
        });
    } else {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_interaction->setShowsFocus(false);
    }
}

QString SettingsRow::label() const { return m_label->text(); }

void SettingsRow::paintEvent(QPaintEvent*) {
    if (!m_onTap) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The overlays keep to the card's rounded shape.
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    if (auto* card = qobject_cast<SettingsCard*>(parentWidget()))
        shape = shape.intersected(card->shape().translated(-QPointF(pos())));
    m_interaction->paint(painter, shape);
}

// ---- SettingsCard ----

SettingsCard::SettingsCard(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    // Room for the divider between two rows.
    column->setSpacing(1);
    for (QWidget* child : children) {
        column->addWidget(child);
        m_rows.append(child);
    }
    repaintOnThemeChange(this);
}

QPainterPath SettingsCard::shape() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

void SettingsCard::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, p.surface);
    for (int i = 0; i + 1 < m_rows.size(); ++i) {
        if (!m_rows[i]) continue;
        const int y = m_rows[i]->geometry().bottom() + 1;
        painter.fillRect(QRectF(dividerStart, y, width() - dividerStart - 1, 1), p.divider);
    }
    painter.strokePath(path, QPen(p.border, 1));
}

QWidget* trailingChevron(QWidget* parent) {
    auto* icon = new GlyphIcon(accountglyph::chevronRight, 20, &AppPalette::textMuted, parent);
    return icon;
}

QWidget* trailingText(const QString& text, bool chevron, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new OneLineText(text, 13, QFont::Normal, &AppPalette::textSecondary, box);
    label->setObjectName(QStringLiteral("settings-row-value"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    if (chevron) row->addWidget(trailingChevron(box));
    return box;
}

// ---- AccountNavTile ----

AccountNavTile::AccountNavTile(QChar icon, const QString& label, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent),
      m_icon(icon),
      m_selected(selected),
      m_onTap(std::move(onTap)),
      m_interaction(new KitInteraction(this)),
      m_selection(new AnimatedValue(selected ? 1.0 : 0.0, this)) {
    setText(label);
    setFont(tokens::font(15));
    setFixedHeight(tileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto action = m_onTap) action();
    });
    repaintOnThemeChange(this);
}

void AccountNavTile::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        m_selection->setValue(target);
    } else {
        m_selection->animateTo(target, selectMs * std::abs(target - m_selection->value()),
                               QEasingCurve::Linear);
    }
}

double AccountNavTile::selection() const { return m_selection->value(); }

void AccountNavTile::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, cornerRadius, cornerRadius);
    const double t = m_selection->value();
    if (t > 0) painter.fillPath(shape, faded(p.surfaceMuted, t));
    m_interaction->paint(painter, shape);
    if (t > 0) painter.strokePath(shape, QPen(faded(p.border, t), 1));

    const qreal cy = height() / 2.0;
    paintGlyph(painter, QRectF(14, cy - 10, 20, 20), m_icon, 20, p.textPrimary);
    paintGlyph(painter, QRectF(width() - 14 - 20, cy - 10, 20, 20), accountglyph::chevronRight, 20,
               p.textMuted);
    painter.setFont(font());
    painter.setPen(p.textSecondary);
    const QRectF label(14 + 20 + 14, 0, width() - (14 + 20 + 14) - (14 + 20 + 8), height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
}

// ---- SignOutTextButton ----

SignOutTextButton::SignOutTextButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setText(text);
    setFont(tokens::font(13));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    repaintOnThemeChange(this);
}

QSize SignOutTextButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 24, 36};
}

void SignOutTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    m_interaction->paint(painter, shape);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- AccountSidebar ----

AccountSidebar::AccountSidebar(AccountSection section, const QString& displayName,
                               const std::optional<QByteArray>& avatarBytes,
                               const std::optional<QString>& avatarUrl,
                               std::function<void(AccountSection)> onSelect,
                               std::function<void()> onLogout, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("profile-sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 28, 18, 24);
    column->setSpacing(0);
    m_avatar = new Avatar(avatarBytes, avatarUrl, false, this);
    m_avatar->setObjectName(QStringLiteral("profile-sidebar-avatar"));
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_name = new OneLineText(displayName, 15, QFont::Bold, &AppPalette::textPrimary, this);
    m_name->setObjectName(QStringLiteral("profile-sidebar-name"));
    m_name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(m_name);
    column->addSpacing(20);
    for (AccountSection s : accountSections()) {
        if (!m_tiles.isEmpty()) column->addSpacing(8);
        auto select = onSelect;
        auto* tile = new AccountNavTile(
            sectionGlyph(s), sectionLabel(s), s == section,
            [select, s] {
                if (select) select(s);
            },
            this);
        tile->setObjectName(QStringLiteral("profile-nav-") + sectionKey(s));
        column->addWidget(tile);
        m_tiles.append(tile);
    }
    column->addStretch(1);
    auto* logout = new SignOutTextButton(QStringLiteral("退出登录"), this);
    logout->setObjectName(QStringLiteral("profile-sign-out"));
    connect(logout, &QAbstractButton::clicked, this, [onLogout] {
        if (onLogout) onLogout();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);
    repaintOnThemeChange(this);
}

void AccountSidebar::setSection(AccountSection section) {
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(accountSections()[i] == section);
}

void AccountSidebar::setAccount(const QString& displayName,
                                const std::optional<QByteArray>& avatarBytes,
                                const std::optional<QString>& avatarUrl) {
    if (m_name->text() != displayName) m_name->setText(displayName);
    m_avatar->setSource(avatarBytes, avatarUrl);
}

AccountNavTile* AccountSidebar::tile(AccountSection section) const {
    return m_tiles.value(int(accountSections().indexOf(section)));
}

QString AccountSidebar::displayName() const { return m_name->text(); }

void AccountSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).panel);
}

}  // namespace vorlane
