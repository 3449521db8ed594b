#pragma once

#include <QLayout>
#include <QList>

namespace vorlane {

// Lays its items out in rows from the start edge, wrapping to a new row when the next one does
// not fit: `spacing` between items of a row, `runSpacing` between rows. An item is never wider
// than the row; hidden items take no space. Its height follows its width.
class KitWrapLayout : public QLayout {
public:
    KitWrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
    ~KitWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    void insertWidget(int index, QWidget* widget);
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_runSpacing;
};

}  // namespace vorlane
