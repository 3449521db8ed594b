#pragma once

#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class AnimatedValue;
class KitIconButton;

// A workspace's 54 px header: "展开侧栏" ("expand-sidebar", a 34 px kit icon button with the 22 px
// "left" asset in `accent` and overlays of radius 10) at 16 from the left while the sidebar is
// closed and casting is off, and a centred title that cross-fades over 180 ms when it changes.
class WorkspaceHeader : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int headerHeight = 54;
    static constexpr int fadeMs = 180;

    WorkspaceHeader(std::function<void()> onToggleSidebar, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setButtonShown(bool shown);
    QString title() const { return m_title; }
    QString previousTitle() const { return m_previous; }
    // 0 to 1 while the new title fades in; 1 when settled.
    double fade() const;
    KitIconButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KitIconButton* m_button;
    AnimatedValue* m_fade;
    QString m_title;
    QString m_previous;
    bool m_titled = false;
};

}  // namespace vorlane
