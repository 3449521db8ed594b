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
    ~AttachmentFlowLayout() override { qDeleteAll(m_items); }

    void setAlignEnd(bool alignEnd) {
        if (alignEnd == m_alignEnd) return;
        m_alignEnd = alignEnd;
        invalidate();
    }

    // Shows exactly these widgets, in this order.
    void setWidgets(const QList<QWidget*>& widgets) {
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
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= m_items.size()) return nullptr;
        return m_items.takeAt(index);
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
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
        if (shown > 1) width += (shown - 1) * spacing();
        return {width, height};
    }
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
        const auto flush = [&] {
            if (row.isEmpty()) return;
            if (anyRow) y += gap;
            anyRow = true;
            if (apply) {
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
            if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
            const int needed = row.isEmpty() ? size.width() : rowWidth + gap + size.width();
            if (!row.isEmpty() && needed > rect.width()) flush();
            rowWidth = row.isEmpty() ? size.width() : rowWidth + gap + size.width();
            rowHeight = std::max(rowHeight, size.height());
            row.append({item, size});
        }
        flush();
        return anyRow ? y - rect.y() : 0;
    }

    QList<QLayoutItem*> m_items;
    bool m_alignEnd = false;
};

ChatMessageAttachments::ChatMessageAttachments(QWidget* parent)
    : QWidget(parent), m_layout(new AttachmentFlowLayout(this)) {
    setObjectName(QStringLiteral("chat-message-attachments"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hide();
}

ChatMessageAttachments::~ChatMessageAttachments() = default;

QWidget* ChatMessageAttachments::item(const QString& id) const { return m_items.value(id).widget; }

void ChatMessageAttachments::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
    for (const Entry& entry : std::as_const(m_items)) {
        if (auto* card = qobject_cast<MessageFileAttachment*>(entry.widget))
            card->setFilePlatform(m_platform);
    }
}

void ChatMessageAttachments::setAttachments(
    const QList<ChatAttachment>& attachments, bool alignEnd, FileDownloadService* downloads,
    std::function<void(const QString& exportId)> onRetryExport) {
    m_alignEnd = alignEnd;
    m_layout->setAlignEnd(alignEnd);
    QSet<QString> seen;
    QStringList order;
    QList<QWidget*> widgets;
    for (const ChatAttachment& attachment : attachments) {
        if (seen.contains(attachment.id)) continue;  // a repeated id keeps its first place
        seen.insert(attachment.id);
        order.append(attachment.id);
        auto it = m_items.find(attachment.id);
        if (it != m_items.end() && it->kind != attachment.kind) {
            it->widget->hide();
            it->widget->deleteLater();
            m_items.erase(it);
            it = m_items.end();
        }
        if (it == m_items.end()) {
            Entry entry{nullptr, attachment.kind};
            if (attachment.kind == ChatAttachmentKind::image) {
                entry.widget = new MessageImageAttachment(attachment, downloads, this);
            } else {
                auto* card = new MessageFileAttachment(attachment, downloads, onRetryExport, this);
                card->setFilePlatform(m_platform);
                entry.widget = card;
            }
            entry.widget->show();
            it = m_items.insert(attachment.id, entry);
        } else if (auto* card = qobject_cast<MessageFileAttachment*>(it->widget)) {
            card->setDownloads(downloads);
            card->setOnRetryExport(onRetryExport);
            card->setAttachment(attachment);
        } else if (auto* image = qobject_cast<MessageImageAttachment*>(it->widget)) {
            image->setDownloads(downloads);
            image->setAttachment(attachment);
        }
        widgets.append(it->widget);
    }
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        it->widget->hide();
        it->widget->deleteLater();  // it may be the widget whose event is running
        it = m_items.erase(it);
    }
    m_order = order;
    if (widgets != m_layout->widgets()) m_layout->setWidgets(widgets);
    if (m_order.isEmpty()) {
        hide();
    } else if (isHidden() && parentWidget()) {
        show();
    }
    updateGeometry();
}

bool ChatMessageAttachments::hasHeightForWidth() const { return true; }

int ChatMessageAttachments::heightForWidth(int width) const {
    return m_order.isEmpty() ? 0 : m_layout->heightForWidth(width);
}

QSize ChatMessageAttachments::sizeHint() const {
    return m_order.isEmpty() ? QSize(0, 0) : m_layout->sizeHint();
}

QSize ChatMessageAttachments::minimumSizeHint() const {
    return m_order.isEmpty() ? QSize(0, 0) : m_layout->minimumSize();
}

}  // namespace vorlane
