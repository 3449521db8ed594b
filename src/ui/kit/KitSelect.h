#pragma once

#include "ui/kit/KitMenu.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

namespace vorlane {

class KitInteraction;

// A drop-down field: drawn like the text field (fill, 1 px border, `borderStrong` with the
// focus) showing the chosen entry, or the hint in `textMuted`, and a chevron at its end. A click,
// Space or Enter opens a kit menu of the entries below it; picking one emits activated(index).
class KitSelect : public QAbstractButton {
    Q_OBJECT

public:
    explicit KitSelect(QWidget* parent = nullptr);

    void setEntries(const QStringList& entries);
    const QStringList& entries() const { return m_entries; }
    // -1 shows the hint.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    void setHint(const QString& hint);
    const QString& hint() const { return m_hint; }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The open menu, or null.
    KitMenu* menu() const { return m_menu; }
    void openMenu();

    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList m_entries;
    QString m_hint;
    int m_current = -1;
    qreal m_radius;
    KitInteraction* m_interaction;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
