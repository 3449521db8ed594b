#pragma once

#include <QLayout>
#include <QList>

namespace vorlane {

// Lays its items out in lines from the start edge, wrapping to a new line when the next one
// does not fit; `horizontal` between items, `vertical` between lines. Hidden items take no
// space. Its height follows its width.
class MessageFlowLayout : public QLayout {
public:
    MessageFlowLayout(int horizontal, int vertical, QWidget* parent = nullptr);
    ~MessageFlowLayout() override;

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
    int m_horizontal;
    int m_vertical;
};

}  // namespace vorlane
