#pragma once

#include "core/network/dto/MemoryEntryDto.h"
#include "ui/kit/KitIconButton.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/WindowedRows.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

// The date a memory row shows: "" for none or blanks; the month and day ("7月23日") of a
// readable ISO date-time (a space may stand for the "T"); any other text unchanged.
QString formatMemoryDate(const std::optional<QString>& createTime);

// One memory, 53 px high: its content (15 px, at most two lines, cut with an ellipsis), for a
// conflict an amber marker, the date right-aligned in 112 px, and the actions button.
class MemoryRow : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int rowHeight = 53;
    static constexpr int dateWidth = 112;
    static const QColor conflictColor;

    explicit MemoryRow(QWidget* parent = nullptr);

    const MemoryEntryDto& entry() const { return m_entry; }
    // Lays the row out again only when the memory differs from the one shown.
    void setEntry(const MemoryEntryDto& entry);
    KitIconButton* actionsButton() const { return m_actions; }
    // The lines the content shows (at most two; the last one may end in an ellipsis).
    QStringList shownLines() const;
    QRect conflictMarkerRect() const;
    int layouts() const { return m_layouts; }

Q_SIGNALS:
    void actionsRequested(const QString& id, QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int textWidth() const;
    void layoutContent();

    MemoryEntryDto m_entry;
    QString m_date;
    KitIconButton* m_actions;
    // The content laid out at `m_laidOutWidth`; the second line may be replaced by its elided
    // form.
    std::unique_ptr<QTextLayout> m_layout;
    QString m_elidedSecond;
    int m_lineCount = 0;
    int m_laidOutWidth = -1;
    int m_layouts = 0;
};

// The scrolling list of memories: rows exist only for the part in view (plus one on each side)
// and are reused for the memory they show, by id, as the list moves; 1 px dividers between rows.
class MemoryList : public Themed<QAbstractScrollArea> {
    Q_OBJECT

public:
    static constexpr int dividerHeight = 1;
    static constexpr int pitch = MemoryRow::rowHeight + dividerHeight;

    explicit MemoryList(QWidget* parent = nullptr);
    ~MemoryList() override;

    // Replaces the list; rows of memories still in view keep their widget.
    void setEntries(const QList<MemoryEntryDto>& entries);
    // One memory changed in place: only its row (when it has one) is laid out again.
    void updateEntry(const MemoryEntryDto& entry);
    const QList<MemoryEntryDto>& entries() const { return m_rows->items(); }

    // The row showing `id`, when it is in view.
    MemoryRow* rowFor(const QString& id) const { return m_rows->row(id); }
    // Row widgets alive, shown or kept for reuse.
    int rowWidgets() const { return m_rows->rowWidgets(); }
    // Ids of the rows in view, top to bottom.
    QStringList visibleIds() const;
    // Scrolls so that memory `index` is at the top.
    void scrollToIndex(int index);

Q_SIGNALS:
    void actionsRequested(const QString& id, QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab walks every row, scrolling it into view.
    bool focusNextPrevChild(bool next) override;
    void themeChanged() override;

private:
    // The rows in view and one row's height above and below, reused by id while they stay.
    std::unique_ptr<WindowedRows<MemoryEntryDto, MemoryRow>> m_rows;
};

}  // namespace vorlane
