#pragma once

#include "features/projects/domain/ProjectSessionItem.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitPressable.h"

#include <QChar>
#include <QWidget>

namespace vorlane {

class ElidedText;
class KitGlyph;
class KitIconButton;
class KitText;

// Lucide glyphs of the projects page.
namespace projectglyph {
constexpr QChar folder{0xE0D7};
constexpr QChar folderInput{0xE334};  // move a conversation
constexpr QChar folderOff{0xE33E};    // out of every project
}  // namespace projectglyph

// A category tab: 34 px high, 12 px side padding, 13 px label. Selected: `surfaceMuted` fill,
// `border` outline, `textPrimary` label; otherwise clear with a `textMuted` label.
class FilterTab : public KitButton {
    Q_OBJECT

public:
    static constexpr int tabHeight = 34;

    explicit FilterTab(const QString& label, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    void applyLook();

    bool m_selected = false;
};

// One conversation of the open project: the agent icon, the pin when pinned and the move button
// ("project-session-move-" + id, "移动会话") on top, the title below on at most two lines. A tap
// anywhere else emits clicked(); a card without a conversation to open does not take taps.
class SessionCard : public KitPressable {
    Q_OBJECT

public:
    static constexpr int cardHeight = 110;
    static constexpr int maxWidth = 270;
    static constexpr int padding = 14;

    explicit SessionCard(QWidget* parent = nullptr);

    const ProjectSessionItem& item() const { return m_item; }
    void setItem(const ProjectSessionItem& item);

    KitIconButton* moveButton() const { return m_move; }
    KitGlyph* pinIcon() const { return m_pin; }
    ElidedText* titleText() const { return m_title; }

    QSize sizeHint() const override { return {maxWidth, cardHeight}; }
    QSize minimumSizeHint() const override { return {0, cardHeight}; }

Q_SIGNALS:
    void moveRequested(const ProjectSessionItem& item);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    ProjectSessionItem m_item;
    KitGlyph* m_pin;
    KitIconButton* m_move;
    ElidedText* m_title;
};

// The body without conversations: the download picture (72 px) and "暂无记录" in an open
// project, "请先选择项目" without one.
class ProjectEmpty : public QWidget {
    Q_OBJECT

public:
    explicit ProjectEmpty(QWidget* parent = nullptr);

    void setHasProject(bool hasProject);
    KitText* label() const { return m_label; }

private:
    KitText* m_label;
};

}  // namespace vorlane
