/*
 * Draws the pending attachments as a sideways-scrolling row of cards and turns input on them into
 * open and remove calls. setAttachments hands the list to m_cards, whose factory builds a card and
 * ties its remove action to the strip's callback. A card stacks child widgets: the face with its
 * picture or icon and name, then the overlay, then the remove button. Removal only reports to the
 * owner, who passes a new list. The fade lies still over the viewport and asks the strip, from the
 * scroll bar's value, which edges to paint.
 */
#include "features/chat/presentation/composer/ChatUploadStrip.h"

#include "core/async/Spawn.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/MessageFileAttachment.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/PictureLoader.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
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

// One shape for the fill, the border and the overlay path, so that their rounded corners coincide.
QPainterPath cardShape(const QRectF& r) {
    QPainterPath shape;
    shape.addRoundedRect(r, UploadCard::cornerRadius, UploadCard::cornerRadius);
    return shape;
}

// The card's fill, under its contents.
class CardFace : public QWidget {
public:
    explicit CardFace(QWidget* parent) : QWidget(parent) {
        // Presses fall through to the card beneath, which takes the click for its whole face.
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
    // The interaction is borrowed from the card, which is also this widget's parent.
    CardOverlay(const KitInteraction* interaction, QWidget* parent)
        : QWidget(parent), m_interaction(interaction) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel because a 1 px pen is centred on its path: on a 50 px high card
        // the path runs from 0.5 to 49.5 and the stroke fills 0 to 50 without being clipped.
        const QPainterPath shape = cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        m_interaction->paint(painter, shape);
        painter.strokePath(shape, QPen(AppPalette::of(this).border, 1));
    }

private:
    const KitInteraction* m_interaction;
};

// An 18 px black disc with a white close mark, dark grey while pressed.
class RemoveButton : public KitPressable {
public:
    explicit RemoveButton(QWidget* parent) : KitPressable(parent) {
        setFixedSize(UploadCard::removeSize, UploadCard::removeSize);
        // Keeps the button out of the tab chain; from the keyboard, the focused card removes
        // itself with Delete or Backspace.
        setFocusPolicy(Qt::NoFocus);
        setShowsOverlays(false);
        setRadius(-1);
        setAccessibleName(QStringLiteral("移除"));
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        painter.setPen(Qt::NoPen);
        painter.setBrush(state.pressed ? QColor(0x33, 0x33, 0x33) : QColor(Qt::black));
        painter.drawEllipse(QRectF(rect()));
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        // The mark is rendered once and again only when the pixel ratio changes, as on a move to
        // another screen. Its colour is fixed, so a theme change does not matter here.
        if (m_mark.isNull() || !qFuzzyCompare(m_mark.devicePixelRatio(), devicePixelRatioF())) {
            m_mark =
                AssetIcon::render(QStringLiteral("assets/images/original/close.png"),
                                  QSizeF(kCloseMark, kCloseMark), Qt::white, devicePixelRatioF());
        }
        // (18 - 12) / 2 = 3 px on every side.
        const qreal inset = (UploadCard::removeSize - kCloseMark) / 2.0;
        painter.drawImage(QPointF(inset, inset), m_mark);
    }

private:
    QImage m_mark;
};

// Over the strip's viewport: its edges fade into the composer's fill where the row goes on.
class EdgeFade : public QWidget {
public:
    explicit EdgeFade(ChatUploadStrip* strip) : QWidget(strip), m_strip(strip) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The colours are read from the palette at paint time, so a repaint is enough to follow
        // the theme.
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        // This has to equal the fill behind the strip; with another colour the fade would show as
        // a band.
        const QColor fill = composite(p.background, faded(p.surface, 0.4));
        QColor clear = fill;
        clear.setAlpha(0);
        QPainter painter(this);
        const int w = ChatUploadStrip::edgeFadeWidth;
        if (m_strip->fadesStart()) {
            QLinearGradient g(0, 0, w, 0);
            g.setColorAt(0, fill);
            g.setColorAt(1, clear);
            painter.fillRect(QRect(0, 0, w, height()), g);
        }
        // Both edges can fade at once in the middle of a long row. In a 300 px wide strip this one
        // covers x 272 to 300.
        if (m_strip->fadesEnd()) {
            QLinearGradient g(width() - w, 0, width(), 0);
            g.setColorAt(0, clear);
            g.setColorAt(1, fill);
            painter.fillRect(QRect(width() - w, 0, w, height()), g);
        }
    }

private:
    ChatUploadStrip* m_strip;
};

}  // namespace

UploadCard::UploadCard(const ChatAttachment& attachment, std::function<void()> onRemove,
                       QWidget* parent)
    : KitPressable(parent),
      m_attachment(attachment),
      m_onRemove(std::move(onRemove)),
      m_face(new CardFace(this)) {
    setObjectName(QStringLiteral("chat-upload-card-") + attachment.id);
    setAccessibleName(attachment.name);
    // The overlays show above the picture (CardOverlay), and only a press on the card counts.
    setShowsOverlays(false);
    setHitsShapeOnly(true);
    const int width = isImage() ? imageCardWidth : fileCardWidth;
    // The box is larger than the card to hold the remove button: 180 x 58 for a file, 54 x 58 for
    // a picture.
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
        // The icon is made up front but stays hidden unless the picture fails to load;
        // showsFallback relies on this flag.
        m_icon->hide();
        // Connected before setBytes, so a failure reported during that call is not missed.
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
        // The name takes what is left between the icon and the right padding, and is centred by
        // its own height.
        const int x = kFilePadding + AttachmentIcon::iconSize + kNameGap;
        const int h = m_name->sizeHint().height();
        m_name->setGeometry(x, (cardHeight - h) / 2, fileCardWidth - kFilePadding - x, h);
    }
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Made after m_face, so it stacks above the picture and the name; the remove button comes
    // later still and stays uncovered.
    auto* overlay = new CardOverlay(&interaction(), this);
    overlay->setGeometry(cardRect());
    auto* removeButton = new RemoveButton(this);
    removeButton->setObjectName(QStringLiteral("chat-upload-remove-") + attachment.id);
    // Flush with the box's top right corner: x is 162 on a file card and 36 on a picture card.
    removeButton->move(width + removeOverhang - removeSize, 0);
    removeButton->raise();
    connect(removeButton, &QAbstractButton::clicked, this, &UploadCard::remove);
    connect(this, &QAbstractButton::clicked, this, &UploadCard::open);
}

QRect UploadCard::cardRect() const {
    // The card starts 58 - 50 = 8 px down, leaving room above for the remove button.
    const int width = isImage() ? imageCardWidth : fileCardWidth;
    return QRect(0, boxHeight - cardHeight, width, cardHeight);
}

// isHidden reads the icon's own flag, so the answer also holds while the card is not on screen,
// when isVisible would be false.
bool UploadCard::showsFallback() const { return isImage() && !m_icon->isHidden(); }

void UploadCard::open() {
    if (isImage()) {
        spawn(showChatImagePreview(this, m_attachment, nullptr));
        return;
    }
    const std::shared_ptr<FilePlatform> platform =
        m_platform ? m_platform : defaultAttachmentPlatform();
    // The attachment and the platform are passed by value, so the coroutine owns them and can
    // finish after the card is gone. Captures would die with the lambda when open returns.
    auto local = [](ChatAttachment a, std::shared_ptr<FilePlatform> p) -> QCoro::Task<> {
        co_await openLocalAttachment(a, *p);
    };
    spawn(local(m_attachment, platform));
}

void UploadCard::remove() {
    if (!m_onRemove) return;
    // The action may replace m_onRemove or lead to this card's deletion; the local copy lives
    // until the call ends, and nothing of the card is touched afterwards.
    const std::function<void()> action = m_onRemove;
    action();
}

QPainterPath UploadCard::overlayShape() const {
    // The path CardOverlay strokes, but in the box's coordinates, so 8 px lower.
    return cardShape(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Empty because child widgets draw the whole card.
void UploadCard::paintContent(QPainter&, const KitControlState&) {}

void UploadCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // Accepted even without a remove action, so the key does not travel on to the parent.
        event->accept();
        remove();
        return;
    }
    KitPressable::keyPressEvent(event);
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
                          // The callback keeps its own copy, since item is only a reference passed
                          // to this call. m_onRemove is read at the time of the click.
                          const ChatAttachment attachment = item.attachment;
                          card->setOnRemove([this, attachment] {
                              if (m_onRemove) m_onRemove(attachment);
                          });
                          // Covers cards made after setFilePlatform; that method updates the ones
                          // already there.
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
    // Takes up the spare width, so a few cards stay at the left instead of spreading out.
    m_row->addStretch(1);
    setWidget(m_content);
    setWidgetResizable(true);
    // setWidget fills the content's background; the box shows through instead.
    m_content->setAutoFillBackground(false);
    // A child of the strip and not of m_content, so it does not scroll away with the cards.
    m_fade = new EdgeFade(this);
    m_fade->setObjectName(QStringLiteral("chat-upload-fade"));
    m_fade->raise();
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, m_fade, qOverload<>(&QWidget::update));
    // Adding cards can change the range while the value stays 0, and the end edge must then begin
    // to fade.
    connect(bar, &QScrollBar::rangeChanged, m_fade, qOverload<>(&QWidget::update));
}

bool ChatUploadStrip::fadesStart() const { return horizontalScrollBar()->value() > 0; }

bool ChatUploadStrip::fadesEnd() const {
    const QScrollBar* bar = horizontalScrollBar();
    // With a maximum of 120, value 0 fades the end only, 60 both edges and 120 the start only. A
    // row that fits has maximum 0 and no fade.
    return bar->value() < bar->maximum();
}

void ChatUploadStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The scroll area does not lay out the fade itself, so it follows the viewport here.
    m_fade->setGeometry(viewport()->geometry());
    m_fade->raise();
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
    // The larger movement wins, and a tie goes to the vertical one.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= 0 || step == 0) {
        // With nothing to scroll, the event is left for the parent widget.
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the row 60 px, up or left towards the start; setValue
    // clamps at both ends.
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

}  // namespace vorlane
