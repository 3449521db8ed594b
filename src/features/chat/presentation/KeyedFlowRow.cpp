/*
 * Keeps one child widget per key in a wrapping layout. setKeys() makes repeated keys distinct,
 * lets the reconciler create and drop children through the hooks given in the constructor, then
 * brings the layout into the reconciler's order.
 */
#include "features/chat/presentation/KeyedFlowRow.h"

#include "ui/kit/KitWrapLayout.h"

namespace vorlane {

KeyedFlowRow::KeyedFlowRow(int horizontal, int vertical, QWidget* parent)
    : QWidget(parent),
      m_layout(new KitWrapLayout(horizontal, vertical, this)),
      m_core({[this](const Slot& slot) { return (*m_create)(slot.index); },
              [this](QWidget* child, const Slot& slot) { (*m_update)(child, slot.index); },
              [this](QWidget* child) {
                  m_layout->removeWidget(child);
                  child->hide();
                  child->deleteLater();  // it may be the widget whose click is running
              }}) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KeyedFlowRow::setKeys(const QStringList& keys, const Create& create, const Update& update) {
    const QStringList apart = KeyedReconcile<Slot, QWidget>::keyedApart(keys);
    QList<Slot> places;
    places.reserve(apart.size());
    for (int i = 0; i < apart.size(); ++i) places.append(Slot{apart.at(i), i});
    // The hooks dereference these pointers unchecked, so they must be set before reconcile() runs.
    // They point at the caller's arguments and are cleared afterwards so that they don't outlive
    // them.
    m_create = &create;
    m_update = &update;
    m_core.reconcile(apart, places);
    m_create = nullptr;
    m_update = nullptr;
    const QList<QWidget*> children = m_core.rows();
    for (int i = 0; i < children.size(); ++i) {
        QWidget* child = children.at(i);
        // Going upwards settles the places before i. Turning A, B, C into C, A, B moves only C.
        if (m_layout->indexOf(child) != i) {
            m_layout->removeWidget(child);
            m_layout->insertWidget(i, child);
        }
    }
}

QList<QWidget*> KeyedFlowRow::items() const { return m_core.rows(); }

}  // namespace vorlane
