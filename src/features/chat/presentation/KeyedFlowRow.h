#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vorlane {

class KitWrapLayout;

// A wrapping row of one child per key, created for a new key, reused and moved into the keys'
// order, removed when its key is gone. A key given twice names two children (its second
// occurrence is keyed apart).
class KeyedFlowRow : public QWidget {
    Q_OBJECT

public:
    using Create = std::function<QWidget*(int index)>;
    using Update = std::function<void(QWidget* child, int index)>;

    KeyedFlowRow(int horizontal, int vertical, QWidget* parent = nullptr);

    // `update` runs for every child on every call; keep it cheap.
    void setKeys(const QStringList& keys, const Create& create, const Update& update);
    QList<QWidget*> items() const;
    int count() const { return int(m_order.size()); }

private:
    KitWrapLayout* m_layout;
    QHash<QString, QWidget*> m_children;
    QStringList m_order;
};

}  // namespace vorlane
