#include "app/shell/sidebar/AccountBar.h"

#include "features/chat/presentation/ElidedText.h"
#include "ui/kit/KitPicture.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/GlyphIcon.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/PictureLoader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

#include <utility>

namespace vorlane {

namespace {

constexpr int kAvatar = 30;
const QColor kAvatarGround = QColor::fromRgba(0xFFFFF7D9);
const QString kLogo = QStringLiteral("assets/images/original/logo.png");

// The avatar's round ground; its picture or logo sits on top.
class AvatarGround : public QWidget {
public:
    explicit AvatarGround(QWidget* parent) : QWidget(parent) { setFixedSize(kAvatar, kAvatar); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAvatarGround);
        painter.drawEllipse(QRectF(rect()));
    }
};

NetworkPicture* roundPicture(QWidget* parent) {
    auto* picture = new NetworkPicture(parent);
    picture->setFit(PictureFit::cover);
    picture->setCornerRadius(kAvatar / 2.0);
    picture->setFixedPictureSize(QSize(kAvatar, kAvatar));
    picture->setFixedSize(kAvatar, kAvatar);
    return picture;
}

}  // namespace

RemoteAccountAvatar::RemoteAccountAvatar(QWidget* parent) : QWidget(parent) {
    setFixedSize(kAvatar, kAvatar);
    m_picture = roundPicture(this);
    m_picture->hide();
    m_logo = new KitPicture(kLogo, QSize(kAvatar, kAvatar), this);
    connect(m_picture, &NetworkPicture::failedToLoad, this, [this] { showLogo(true); });
    connect(m_picture, &NetworkPicture::loaded, this, [this] { showLogo(false); });
}

void RemoteAccountAvatar::setUrl(const std::optional<QString>& url) {
    const QString trimmed = url ? url->trimmed() : QString();
    if (trimmed == m_url && (trimmed.isEmpty() || m_picture->url() == trimmed)) return;
    m_url = trimmed;
    if (m_url.isEmpty()) {
        showLogo(true);
        return;
    }
    m_picture->setUrl(m_url);
    // The logo stays until the picture is there.
    showLogo(!m_picture->hasPicture());
}

bool RemoteAccountAvatar::showsLogo() const { return !m_logo->isHidden(); }

void RemoteAccountAvatar::showLogo(bool on) {
    m_logo->setVisible(on);
    m_picture->setVisible(!on);
}

AccountBar::AccountBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(61);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 1 + 8, 10, 8);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(10);
    auto* avatar = new AvatarGround(content);
    m_bytesPicture = roundPicture(avatar);
    m_bytesPicture->hide();
    m_remote = new RemoteAccountAvatar(avatar);
    row->addWidget(avatar);
    m_name = new ElidedText(QString(), 13, 1, QFont::Normal, &AppPalette::textPrimary, content);
    row->addWidget(m_name, 1);
    row->addWidget(new GlyphIcon(GlyphIcon::chevronRight, 18, &AppPalette::textMuted, content));

    m_tap = new InteractiveScale(
        content,
        [this] {
            if (auto action = m_onOpen) action();
        },
        QStringLiteral("账户与记忆管理"), 1.0, 0.985, this);
    m_tap->setObjectName(QStringLiteral("open-account-settings"));
    outer->addWidget(m_tap);

    connect(m_bytesPicture, &NetworkPicture::failedToLoad, this, [this] {
        m_bytesFailed = true;
        syncAvatar();
    });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
    syncAvatar();
}

void AccountBar::setValues(std::function<void()> onOpenProfile, const QString& displayName,
                           const std::optional<QByteArray>& avatarBytes,
                           const std::optional<QString>& avatarUrl) {
    m_onOpen = std::move(onOpenProfile);
    if (m_name->text() != displayName) m_name->setText(displayName);
    if (avatarBytes != m_bytes || avatarUrl != m_url) {
        if (avatarBytes != m_bytes) m_bytesFailed = false;
        m_bytes = avatarBytes;
        m_url = avatarUrl;
        syncAvatar();
    }
}

QString AccountBar::displayName() const { return m_name->text(); }

bool AccountBar::showsBytes() const { return !m_bytesPicture->isHidden(); }

void AccountBar::syncAvatar() {
    const bool bytes = m_bytes && !m_bytes->isEmpty() && !m_bytesFailed;
    if (bytes) {
        m_bytesPicture->setBytes(*m_bytes);
        m_bytesPicture->show();
        m_remote->hide();
        return;
    }
    m_bytesPicture->hide();
    m_remote->setUrl(m_url);
    m_remote->show();
}

void AccountBar::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, 0, width(), 1), p.divider);
}

}  // namespace vorlane
