#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class AnimatedValue;

// The workspaces' header button: a 22 px asset in the accent colour with a tooltip.
class HeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    HeaderButton(const QString& asset, const QString& tooltip, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
};

// A workspace's 54 px header: "展开侧栏" ("expand-sidebar") at 16 from the left while the sidebar
// is closed and casting is off, and a centred title that cross-fades over 180 ms when it
// changes.
class WorkspaceHeader : public QWidget {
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
    HeaderButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HeaderButton* m_button;
    AnimatedValue* m_fade;
    QString m_title;
    QString m_previous;
    bool m_titled = false;
};

}  // namespace vorlane
