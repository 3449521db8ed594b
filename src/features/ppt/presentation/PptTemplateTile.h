#pragma once

#include "features/ppt/domain/PptTemplateItem.h"
#include "ui/kit/KitPressable.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <functional>

namespace vorlane {

class KitIconButton;
class KitMenu;

// One template of the slides settings: the cover filling the box above a 28 px caption with the
// name (a check and the studio blue when chosen), radius 7, a 1 px border or a 2 px blue one when
// chosen. A tile of the user's own templates has a "模板操作" menu button in its top right corner.
// Keys: "ppt-template-tile-" + id, "ppt-template-menu-" + id.
class PptTemplateTile : public KitPressable {
    Q_OBJECT

public:
    static constexpr int captionHeight = 28;
    // The cover when there is no picture.
    static QColor fallbackColor() { return QColor::fromRgba(0xFFF5F5F5); }

    struct Actions {
        std::function<void()> download;
        std::function<void()> rename;
        std::function<void()> remove;
    };

    explicit PptTemplateTile(QWidget* parent = nullptr);

    // Shows `item`; a new cover is loaded only when its address changed.
    void setItem(const PptTemplateItem& item);
    const PptTemplateItem& item() const { return m_item; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Actions for the user's own templates: the menu button shows; none hides it.
    void setActions(std::optional<Actions> actions);
    KitIconButton* menuButton() const { return m_menuButton; }
    KitMenu* menu() const;
    void openMenu();

    // The cover as decoded (null while loading, for an asset, or after a failure).
    const QImage& cover() const { return m_cover; }
    bool coverFailed() const { return m_coverFailed; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect coverRect() const;
    void loadCover();

    PptTemplateItem m_item;
    bool m_selected = false;
    QImage m_cover;
    QPixmap m_asset;
    bool m_coverFailed = false;
    QSize m_loadedSize;
    quint64 m_loads = 0;
    std::optional<Actions> m_actions;
    KitIconButton* m_menuButton = nullptr;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
