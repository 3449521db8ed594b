#pragma once

#include "ui/widgets/KeyedRows.h"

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

    // A child shows what its key names: `update` runs once, for a new child, right after
    // `create`; a kept child is only moved. `index` is the key's place in this call's list.
    void setKeys(const QStringList& keys, const Create& create, const Update& update);
    QList<QWidget*> items() const;
    int count() const { return m_core.count(); }

private:
    // A key (repeats kept apart) and its place in the current call; two slots are the same
    // item when their keys are, wherever they sit.
    struct Slot {
        QString key;
        int index = 0;
        bool operator==(const Slot& other) const { return key == other.key; }
    };

    KitWrapLayout* m_layout;
    // The caller's hooks while setKeys runs.
    const Create* m_create = nullptr;
    const Update* m_update = nullptr;
    KeyedReconcile<Slot, QWidget> m_core;
};

}  // namespace vorlane
