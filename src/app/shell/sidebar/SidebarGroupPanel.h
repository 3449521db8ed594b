#pragma once

#include "ui/kit/KitPressable.h"
#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class AnimatedValue;
class SidebarGroupBody;

// The expandable heading of a sidebar panel, 38 px high: the icon (20 px), the title (16 px,
// medium) and at the right the arrow "assets/images/original/top.png" (19 px, `accent`), drawn
// as it is while expanded and turned half a turn while collapsed, over 200 ms on the workspace
// curve. A tap anywhere on it (or Enter or Space with the focus) calls onToggle.
class SidebarGroupHeader : public KitPressable {
    Q_OBJECT

public:
    static constexpr int headerHeight = 38;
    static constexpr int turnMs = 200;

    SidebarGroupHeader(QString icon, QString title, QWidget* parent = nullptr);
    ~SidebarGroupHeader() override;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    void setExpanded(bool expanded, bool animate);
    bool isExpanded() const { return m_expanded; }
    void setOnToggle(std::function<void()> onToggle) { m_onToggle = std::move(onToggle); }
    // The arrow's turn in turns: 0 expanded, 0.5 collapsed.
    double arrowTurn() const;

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QString m_icon;
    QString m_title;
    bool m_expanded = true;
    std::function<void()> m_onToggle;
    AnimatedValue* m_turn;
};

// A rounded panel filled with `panel`: the heading, then `body`, whose height opens and closes
// over 200 ms on the workspace curve when setExpanded changes (the state given before the panel
// shows applies at once; without motion always at once). The body keeps its height in step with
// its content while open.
class SidebarGroupPanel : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 16;

    SidebarGroupPanel(QString icon, QString title, QWidget* body, QWidget* parent = nullptr);
    ~SidebarGroupPanel() override;

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setOnToggle(std::function<void()> onToggle);
    SidebarGroupHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    // The shown fraction of the body's height: 1 open, 0 closed.
    double openFraction() const;
    // The body's height as shown now.
    int shownBodyHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarGroupHeader* m_header;
    QWidget* m_body;
    SidebarGroupBody* m_clip;
    bool m_expanded = true;
};

}  // namespace vorlane
