#include "features/chat/presentation/KeyedFlowRow.h"

#include "ui/kit/KitWrapLayout.h"

#include <QSet>

namespace vorlane {

KeyedFlowRow::KeyedFlowRow(int horizontal, int vertical, QWidget* parent)
    : QWidget(parent), m_layout(new KitWrapLayout(horizontal, vertical, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KeyedFlowRow::setKeys(const QStringList& keys, const Create& create, const Update& update) {
    QStringList order;
    QHash<QString, int> seen;
    for (const QString& key : keys) {
        const int n = seen[key]++;
        order.append(n == 0 ? key : key + u'#' + QString::number(n));
    }
    const QSet<QString> wanted(order.begin(), order.end());
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        m_layout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();  // it may be the widget whose click is running
        it = m_children.erase(it);
    }
    for (int i = 0; i < order.size(); ++i) {
        QWidget*& child = m_children[order.at(i)];
        if (!child) child = create(i);
        if (m_layout->indexOf(child) != i) {
            m_layout->removeWidget(child);
            m_layout->insertWidget(i, child);
        }
        update(child, i);
    }
    m_order = order;
}

QList<QWidget*> KeyedFlowRow::items() const {
    QList<QWidget*> list;
    for (const QString& key : m_order) list.append(m_children.value(key));
    return list;
}

}  // namespace vorlane
