#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vorlane::test {

// Counts, below one root widget, the child widgets created and the paint events, so that a view
// test can tell an update in place from a rebuild. Paints only happen for shown widgets; grab()
// or repaint() the root to make them. A text field that holds the focus repaints as its cursor
// blinks: a test that counts paints moves the focus away first.
class ViewProbe : public QObject {
public:
    explicit ViewProbe(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~ViewProbe() override { qApp->removeEventFilter(this); }

    void reset() {
        m_created = 0;
        m_paints = 0;
        m_paintsByName.clear();
        m_painted.clear();
    }
    // Widgets that became children of something below the root since the last reset.
    int created() const { return m_created; }
    int paints() const { return m_paints; }
    int paintsOf(const QString& objectName) const { return m_paintsByName.value(objectName); }
    // The painted widgets that are neither one of `parts`, nor inside one, nor behind one (an
    // ancestor paints where a child it holds is repainted): their object names, else their
    // class names, sorted.
    QStringList paintedBesides(const QList<QWidget*>& parts) const {
        QStringList out;
        for (const QPointer<QObject>& painted : m_painted) {
            // Gone meanwhile: it shows nothing any more.
            if (!painted) continue;
            bool allowed = false;
            for (QWidget* part : parts) {
                if (part && (related(painted, part) || related(part, painted))) allowed = true;
            }
            if (allowed) continue;
            out << (painted->objectName().isEmpty()
                        ? QString::fromLatin1(painted->metaObject()->className())
                        : painted->objectName());
        }
        out.sort();
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_root) return false;
        if (event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && within(watched)) ++m_created;
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() && within(watched)) {
            ++m_paints;
            if (!m_painted.contains(watched)) m_painted.insert(watched, watched);
            if (!watched->objectName().isEmpty()) ++m_paintsByName[watched->objectName()];
        }
        return false;
    }

private:
    // `o` is `ancestor` or below it.
    static bool related(const QObject* o, const QObject* ancestor) {
        for (; o; o = o->parent()) {
            if (o == ancestor) return true;
        }
        return false;
    }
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
    QHash<const QObject*, QPointer<QObject>> m_painted;
};

}  // namespace vorlane::test
