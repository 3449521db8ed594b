/*
 * Shows a message's attachments as image and file items in wrapping rows. Each call of
 * setAttachments turns the list into keys made of kind and id, and m_core matches them against the
 * present widgets, creating or updating as needed. The resulting widgets go to the flow layout
 * only when they or their order changed. With no attachments the widget hides and reports a size
 * of zero.
 */
#include "features/chat/presentation/ChatMessageAttachments.h"

#include "features/chat/presentation/MessageImageAttachment.h"

#include <QLayout>
#include <QSet>
#include <QWidgetItem>

#include <algorithm>
#include <utility>

namespace vorlane {

// Lays its widgets out in rows, left to right, wrapping when the next one does not fit; each row
// sits at the start or at the end edge. Rows are as high as their highest item; items sit at the
// row's top.
class AttachmentFlowLayout : public QLayout {
public:
    explicit AttachmentFlowLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(ChatMessageAttachments::gap);
    }
    // Deletes the layout items only; a QWidgetItem does not own its widget, which stays with its
    // parent.
    ~AttachmentFlowLayout() override { qDeleteAll(m_items); }

    void setAlignEnd(bool alignEnd) {
        if (alignEnd == m_alignEnd) return;
        m_alignEnd = alignEnd;
        invalidate();
    }

    // Shows exactly these widgets, in this order.
    void setWidgets(const QList<QWidget*>& widgets) {
        // Here too only the wrappers go, so a widget that appears in both the old and the new list
        // survives.
        qDeleteAll(m_items);
        m_items.clear();
        for (QWidget* w : widgets) m_items.append(new QWidgetItem(w));
        invalidate();
    }

    QList<QWidget*> widgets() const {
        QList<QWidget*> out;
        for (QLayoutItem* item : m_items) out.append(item->widget());
        return out;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Gives null for an index out of range, which is how QLayout's callers find the end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    // The caller owns the item returned.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= m_items.size()) return nullptr;
        return m_items.takeAt(index);
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same code that places the items, so the reported height cannot differ from
    // the rows actually laid out.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // Everything in one row.
        int width = 0;
        int height = 0;
        int shown = 0;
        for (QLayoutItem* item : m_items) {
            if (item->isEmpty()) continue;
            const QSize s = item->sizeHint();
            width += s.width();
            height = std::max(height, s.height());
            ++shown;
        }
        // Gaps count between shown items only: three items of 100 with a gap of 8 make 316.
        if (shown > 1) width += (shown - 1) * spacing();
        return {width, height};
    }
    // Wide enough for the widest item and high enough for the highest one, since in the narrowest
    // case each row holds a single item.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : m_items) {
            if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
        }
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // The height the items take in `rect`'s width; places them when `apply`.
    int arrange(const QRect& rect, bool apply) const {
        const int gap = spacing();
        // Right-to-left swaps the edges: an end alignment puts rows at the right in a
        // left-to-right parent and at the left in a right-to-left one.
        const bool toEnd = m_alignEnd != (parentWidget() && parentWidget()->isRightToLeft());
        struct Placed {
            QLayoutItem* item;
            QSize size;
        };
        QList<Placed> row;
        int rowWidth = 0;
        int rowHeight = 0;
        int y = rect.y();
        bool anyRow = false;
        // Closes the row collected so far. Items are placed only here because the x of a row at
        // the end edge depends on its full width.
        const auto flush = [&] {
            if (row.isEmpty()) return;
            // The gap goes before every row but the first, so none is left over below the last
            // one.
            if (anyRow) y += gap;
            anyRow = true;
            if (apply) {
                // QRect::right() is one less than x plus width, hence the + 1: in a width of 300 a
                // row of 220 starts at 299 + 1 - 220 = 80.
                int x = toEnd ? rect.right() + 1 - rowWidth : rect.x();
                for (const Placed& p : row) {
                    p.item->setGeometry(QRect(QPoint(x, y), p.size));
                    x += p.size.width() + gap;
                }
            }
            y += rowHeight;
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        };
        for (QLayoutItem* item : m_items) {
            if (item->isEmpty()) continue;
            QSize size = item->sizeHint();
            // An item whose height depends on its width is measured at the width it will really
            // get.
            if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
            const int needed = row.isEmpty() ? size.width() : rowWidth + gap + size.width();
            // With a gap of 8, a row of 200 and an item of 120 need 328, so at a width of 320 the
            // item wraps. An item wider than the whole rect still gets a row of its own, because
            // an empty row is not flushed.
            if (!row.isEmpty() && needed > rect.width()) flush();
            // Computed again because the flush may just have emptied the row, in which case the
            // item starts at the edge without a gap.
            rowWidth = row.isEmpty() ? size.width() : rowWidth + gap + size.width();
            rowHeight = std::max(rowHeight, size.height());
            row.append({item, size});
        }
        // The last row has no following item to close it.
        flush();
        return anyRow ? y - rect.y() : 0;
    }

    QList<QLayoutItem*> m_items;
    bool m_alignEnd = false;
};

// Gives m_core one function that creates the widget for an attachment and one that updates an
// existing widget. Starts hidden, as there is nothing to show before the first setAttachments.
ChatMessageAttachments::ChatMessageAttachments(QWidget* parent)
    : QWidget(parent),
      m_layout(new AttachmentFlowLayout(this)),
      m_core({[this](const Shown& shown) -> QWidget* {
                  QWidget* widget = nullptr;
                  if (shown.attachment.kind == ChatAttachmentKind::image) {
                      widget = new MessageImageAttachment(shown.attachment, shown.downloads, this);
                  } else {
                      auto* card = new MessageFileAttachment(shown.attachment, shown.downloads,
                                                             m_onRetryExport, this);
                      // A card created later still gets the platform set earlier through
                      // setFilePlatform.
                      card->setFilePlatform(m_platform);
                      widget = card;
                  }
                  // A child added to a parent that is already visible stays hidden until it is
                  // shown explicitly.
                  widget->show();
                  return widget;
              },
              [](QWidget* widget, const Shown& shown) {
                  if (auto* card = qobject_cast<MessageFileAttachment*>(widget)) {
                      card->setDownloads(shown.downloads);
                      card->setAttachment(shown.attachment);
                  } else if (auto* image = qobject_cast<MessageImageAttachment*>(widget)) {
                      image->setDownloads(shown.downloads);
                      image->setAttachment(shown.attachment);
                  }
              },
              {}}) {
    setObjectName(QStringLiteral("chat-message-attachments"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hide();
}

ChatMessageAttachments::~ChatMessageAttachments() = default;

// The kind is part of the key because images and files use different widget classes; an id that
// changes its kind thereby asks for a new widget instead of an update of the wrong class.
QString ChatMessageAttachments::rowKey(const QString& id, ChatAttachmentKind kind) {
    return (kind == ChatAttachmentKind::image ? QStringLiteral("image:")
                                              : QStringLiteral("file:")) +
           id;
}

QWidget* ChatMessageAttachments::item(const QString& id) const {
    // Repeated ids are dropped whatever their kind, so the order of the two lookups does not
    // decide between two attachments of one list.
    if (QWidget* image = m_core.row(rowKey(id, ChatAttachmentKind::image))) return image;
    return m_core.row(rowKey(id, ChatAttachmentKind::file));
}

void ChatMessageAttachments::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
    // Updates the cards already present; the stored pointer serves those still to come.
    for (QWidget* widget : m_core.rows()) {
        if (auto* card = qobject_cast<MessageFileAttachment*>(widget))
            card->setFilePlatform(m_platform);
    }
}

void ChatMessageAttachments::setAttachments(
    const QList<ChatAttachment>& attachments, bool alignEnd, FileDownloadService* downloads,
    std::function<void(const QString& exportId)> onRetryExport) {
    m_alignEnd = alignEnd;
    m_layout->setAlignEnd(alignEnd);
    // Stored before the reconcile below, since cards created there take their callback from this
    // member.
    m_onRetryExport = std::move(onRetryExport);
    QSet<QString> seen;
    QStringList ids;
    QStringList keys;
    QList<Shown> shown;
    for (const ChatAttachment& attachment : attachments) {
        if (seen.contains(attachment.id)) continue;  // a repeated id keeps its first place
        seen.insert(attachment.id);
        ids.append(attachment.id);
        // The keys and the shown entries are appended in step, so the same index means the same
        // attachment in both lists.
        keys.append(rowKey(attachment.id, attachment.kind));
        shown.append(Shown{attachment, downloads});
    }
    // Every card calls the caller's callback of the moment, its item changed or not.
    for (QWidget* widget : m_core.rows()) {
        if (auto* card = qobject_cast<MessageFileAttachment*>(widget))
            card->setOnRetryExport(m_onRetryExport);
    }
    m_core.reconcile(keys, shown);
    m_ids = ids;
    const QList<QWidget*> widgets = m_core.rows();
    // An update that only changes the content of items leaves the layout's list as it is.
    if (widgets != m_layout->widgets()) m_layout->setWidgets(widgets);
    if (m_ids.isEmpty()) {
        hide();
    } else if (isHidden() && parentWidget()) {
        show();
    }
    // The needed height can change while the widgets stay the same, for example when a card gets
    // other content, so the parent layout is told each time.
    updateGeometry();
}

bool ChatMessageAttachments::hasHeightForWidth() const { return true; }

int ChatMessageAttachments::heightForWidth(int width) const {
    // The three size methods answer zero for an empty list, so the widget takes no room of its own
    // in the message.
    return m_ids.isEmpty() ? 0 : m_layout->heightForWidth(width);
}

QSize ChatMessageAttachments::sizeHint() const {
    return m_ids.isEmpty() ? QSize(0, 0) : m_layout->sizeHint();
}

QSize ChatMessageAttachments::minimumSizeHint() const {
    return m_ids.isEmpty() ? QSize(0, 0) : m_layout->minimumSize();
}

}  // namespace vorlane
