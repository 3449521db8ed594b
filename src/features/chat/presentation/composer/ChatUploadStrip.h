#pragma once

#include "core/files/FilePlatform.h"
#include "features/chat/domain/ChatAttachment.h"
#include "ui/kit/KitPressable.h"
#include "ui/widgets/KeyedRows.h"

#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace vorlane {

class AttachmentIcon;
class ElidedText;
class NetworkPicture;

// One pending attachment above the composer's input: a 176 x 50 file card (icon and name) or a
// 50 x 50 picture card, standing at the bottom left of a 58 px high box, with an 18 px round
// remove button at the top that reaches 4 px beyond the card's right edge. A tap (or Space, Enter
// or Return) opens a file with the system's program and a picture in the full-window preview;
// Delete or Backspace removes it.
class UploadCard : public KitPressable {
    Q_OBJECT

public:
    static constexpr int boxHeight = 58;
    static constexpr int cardHeight = 50;
    static constexpr int fileCardWidth = 176;
    static constexpr int imageCardWidth = 50;
    static constexpr int removeSize = 18;
    static constexpr int removeOverhang = 4;
    static constexpr qreal cornerRadius = 10;

    UploadCard(const ChatAttachment& attachment, std::function<void()> onRemove,
               QWidget* parent = nullptr);

    const ChatAttachment& attachment() const { return m_attachment; }
    void setOnRemove(std::function<void()> onRemove) { m_onRemove = std::move(onRemove); }
    // Where local files open; null means the system's.
    void setFilePlatform(std::shared_ptr<FilePlatform> platform) {
        m_platform = std::move(platform);
    }
    // The card's own rectangle inside its box.
    QRect cardRect() const;
    bool isImage() const { return m_attachment.kind == ChatAttachmentKind::image; }
    // A picture card whose bytes did not decode shows the file-type icon.
    bool showsFallback() const;
    NetworkPicture* picture() const { return m_picture; }

    // A tap on the card.
    void open();
    // A tap on the remove button.
    void remove();

protected:
    QPainterPath overlayShape() const override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ChatAttachment m_attachment;
    std::function<void()> m_onRemove;
    std::shared_ptr<FilePlatform> m_platform;
    QWidget* m_face;
    NetworkPicture* m_picture = nullptr;
    AttachmentIcon* m_icon = nullptr;
    ElidedText* m_name = nullptr;
};

// The pending attachments as a row 58 px high that scrolls sideways: one card per attachment in
// the order picked, 10 px apart, each kept by the attachment's id. It shows them only; a card's
// remove button calls onRemove with its attachment. An edge with more cards beyond it fades into
// the composer's fill, so that a card (and its remove mark) cut there reads as scrolled away.
class ChatUploadStrip : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int stripHeight = UploadCard::boxHeight;
    static constexpr int gap = 10;

    explicit ChatUploadStrip(std::function<void(const ChatAttachment&)> onRemove,
                             QWidget* parent = nullptr);

    void setAttachments(const QList<ChatAttachment>& attachments);
    void setFilePlatform(std::shared_ptr<FilePlatform> platform);
    UploadCard* card(const QString& id) const { return m_cards.row(id); }
    QStringList keys() const { return m_cards.keys(); }
    static constexpr int edgeFadeWidth = 28;
    // Whether the start or the end edge fades (more cards lie beyond it).
    bool fadesStart() const;
    bool fadesEnd() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A pending attachment never changes under its id, so the id alone tells a card's item
    // (comparing the bytes of big pictures on every update would cost their size).
    struct Item {
        ChatAttachment attachment;
        bool operator==(const Item& other) const { return attachment.id == other.attachment.id; }
    };

    std::function<void(const ChatAttachment&)> m_onRemove;
    std::shared_ptr<FilePlatform> m_platform;
    QWidget* m_content;
    QHBoxLayout* m_row;
    KeyedRows<Item, UploadCard> m_cards;
    QWidget* m_fade = nullptr;
};

}  // namespace vorlane
