#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vorlane::test {

// Counts, below one root widget, the child widgets created and the paint events, so that a view
// test can tell an update in place from a rebuild. Paints only happen for shown widgets; grab()
// or repaint() the root to make them.
class ViewProbe : public QObject {
public:
    explicit ViewProbe(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~ViewProbe() override { qApp->removeEventFilter(this); }

    void reset() {
        m_created = 0;
        m_paints = 0;
        m_paintsByName.clear();
    }
    // Widgets that became children of something below the root since the last reset.
    int created() const { return m_created; }
    int paints() const { return m_paints; }
    int paintsOf(const QString& objectName) const { return m_paintsByName.value(objectName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_root) return false;
        if (event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && within(watched)) ++m_created;
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() && within(watched)) {
            ++m_paints;
            if (!watched->objectName().isEmpty()) ++m_paintsByName[watched->objectName()];
        }
        return false;
    }

private:
    bool within(QObject* o) const {
        for (; o; o = o->parent()) {
            if (o == m_root) return true;
        }
        return false;
    }

    QPointer<QWidget> m_root;
    int m_created = 0;
    int m_paints = 0;
    QHash<QString, int> m_paintsByName;
};

}  // namespace vorlane::test
