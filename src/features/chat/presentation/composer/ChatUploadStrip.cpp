#include "features/chat/presentation/composer/ChatUploadStrip.h"

#include "core/async/Spawn.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/ElidedText.h"
#include "features/chat/presentation/MessageFileAttachment.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/PictureLoader.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

namespace vorlane {

namespace {

constexpr int kFilePadding = 10;
constexpr int kNameGap = 8;
constexpr int kNameSize = 12;
constexpr int kCloseMark = 12;

QPainterPath cardShape(const QRectF& r) {
    QPainterPath shape;
    shape.addRoundedRect(r, UploadCard::cornerRadius, UploadCard::cornerRadius);
    return shape;
}

// The card's fill, under its contents.
class CardFace : public QWidget {
public:
    explicit CardFace(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)),
                         AppPalette::of(this).surfaceMuted);
    }
};

// The hover, focus and press overlays and the border, above the contents.
class CardOverlay : public QWidget {
public:
    CardOverlay(KitInteraction* interaction, QWidget* parent)
        : QWidget(parent), m_interaction(interaction) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        m_interaction->paint(painter, shape);
        painter.strokePath(shape, QPen(AppPalette::of(this).border, 1));
    }

private:
    KitInteraction* m_interaction;
};

// An 18 px black disc with a white close mark.
class RemoveButton : public QWidget {
public:
    RemoveButton(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setFixedSize(UploadCard::removeSize, UploadCard::removeSize);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("移除"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_pressed ? QColor(0x33, 0x33, 0x33) : QColor(Qt::black));
        painter.drawEllipse(QRectF(rect()));
        if (m_mark.isNull() || !qFuzzyCompare(m_mark.devicePixelRatio(), devicePixelRatioF())) {
            m_mark =
                AssetIcon::render(QStringLiteral("assets/images/original/close.png"),
                                  QSizeF(kCloseMark, kCloseMark), Qt::white, devicePixelRatioF());
        }
        const qreal inset = (UploadCard::removeSize - kCloseMark) / 2.0;
        painter.drawImage(QPointF(inset, inset), m_mark);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        m_pressed = true;
        update();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                         rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        event->accept();
        if (tap && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QImage m_mark;
    bool m_pressed = false;
};

}  // namespace

UploadCard::UploadCard(const ChatAttachment& attachment, std::function<void()> onRemove,
                       QWidget* parent)
    : QWidget(parent),
      m_attachment(attachment),
      m_onRemove(std::move(onRemove)),
      m_interaction(new KitInteraction(this)),
      m_face(new CardFace(this)) {
    setObjectName(QStringLiteral("chat-upload-card-") + attachment.id);
    setAccessibleName(attachment.name);
    setFocusPolicy(Qt::TabFocus);
    const int width = isImage() ? imageCardWidth : fileCardWidth;
    setFixedSize(width + removeOverhang, boxHeight);
    m_face->setGeometry(cardRect());

    if (isImage()) {
        // Decoded at the card's size (QImageReader's scaled size), so a big picture keeps only
        // a card's worth of pixels.
        m_picture = new NetworkPicture(m_face);
        m_picture->setObjectName(QStringLiteral("chat-upload-picture"));
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_picture->setFit(PictureFit::cover);
        m_picture->setCornerRadius(cornerRadius);
        m_picture->setFixedPictureSize(QSize(imageCardWidth, cardHeight));
        m_picture->move(0, 0);
        m_icon = new AttachmentIcon(attachment, m_face);
        m_icon->move((imageCardWidth - AttachmentIcon::iconSize) / 2,
                     (cardHeight - AttachmentIcon::iconSize) / 2);
        m_icon->hide();
        connect(m_picture, &NetworkPicture::failedToLoad, this, [this] {
            m_picture->hide();
            m_icon->show();
        });
        m_picture->setBytes(attachment.bytes);
    } else {
        m_icon = new AttachmentIcon(attachment, m_face);
        m_icon->move(kFilePadding, (cardHeight - AttachmentIcon::iconSize) / 2);
        m_name = new ElidedText(attachment.name, kNameSize, 1, QFont::Normal,
                                &AppPalette::textSecondary, m_face);
        m_name->setObjectName(QStringLiteral("chat-upload-name"));
        const int x = kFilePadding + AttachmentIcon::iconSize + kNameGap;
        const int h = m_name->sizeHint().height();
        m_name->setGeometry(x, (cardHeight - h) / 2, fileCardWidth - kFilePadding - x, h);
    }
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* overlay = new CardOverlay(m_interaction, this);
    overlay->setGeometry(cardRect());
    auto* removeButton = new RemoveButton([this] { remove(); }, this);
    removeButton->setObjectName(QStringLiteral("chat-upload-remove-") + attachment.id);
    removeButton->move(width + removeOverhang - removeSize, 0);
    removeButton->raise();
    setCursor(Qt::PointingHandCursor);
}

QRect UploadCard::cardRect() const {
    const int width = isImage() ? imageCardWidth : fileCardWidth;
    return QRect(0, boxHeight - cardHeight, width, cardHeight);
}

bool UploadCard::showsFallback() const { return isImage() && !m_icon->isHidden(); }

void UploadCard::open() {
    if (isImage()) {
        spawn(showChatImagePreview(this, m_attachment, nullptr));
        return;
    }
    const std::shared_ptr<FilePlatform> platform =
        m_platform ? m_platform : defaultAttachmentPlatform();
    auto local = [](ChatAttachment a, std::shared_ptr<FilePlatform> p) -> QCoro::Task<> {
        co_await openLocalAttachment(a, *p);
    };
    spawn(local(m_attachment, platform));
}

void UploadCard::remove() {
    if (!m_onRemove) return;
    const std::function<void()> action = m_onRemove;
    action();
}

void UploadCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !cardRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void UploadCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     cardRect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap) open();
}

void UploadCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat()) open();
            event->accept();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            remove();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

ChatUploadStrip::ChatUploadStrip(std::function<void(const ChatAttachment&)> onRemove,
                                 QWidget* parent)
    : QScrollArea(parent),
      m_onRemove(std::move(onRemove)),
      m_content(new QWidget),
      m_row(new QHBoxLayout(m_content)),
      m_cards(m_row, {[](const Item& item) { return item.attachment.id; },
                      [this](const Item& item) {
                          auto* card = new UploadCard(item.attachment, {}, m_content);
                          const ChatAttachment attachment = item.attachment;
                          card->setOnRemove([this, attachment] {
                              if (m_onRemove) m_onRemove(attachment);
                          });
                          card->setFilePlatform(m_platform);
                          return card;
                      },
                      {}}) {
    setObjectName(QStringLiteral("chat-upload-strip"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(stripHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    // Each box is 4 px wider than its card (the remove button reaches beyond it).
    m_row->setSpacing(gap - UploadCard::removeOverhang);
    m_row->addStretch(1);
    setWidget(m_content);
    setWidgetResizable(true);
    // setWidget fills the content's background; the box shows through instead.
    m_content->setAutoFillBackground(false);
}

void ChatUploadStrip::setAttachments(const QList<ChatAttachment>& attachments) {
    QList<Item> items;
    items.reserve(attachments.size());
    for (const ChatAttachment& a : attachments) items.append(Item{a});
    m_cards.setItems(items);
}

void ChatUploadStrip::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
    for (const QString& key : m_cards.keys()) m_cards.row(key)->setFilePlatform(m_platform);
}

void ChatUploadStrip::wheelEvent(QWheelEvent* event) {
    // The row only scrolls sideways: an up-and-down wheel moves it too.
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= 0 || step == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

}  // namespace vorlane
