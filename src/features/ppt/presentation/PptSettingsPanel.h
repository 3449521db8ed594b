#pragma once

#include "features/ppt/domain/PptTemplateItem.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/KeyedRows.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class KitButton;
class KitSegmentedControl;
class KitSelect;
class KitSpinner;
class PptController;
class PptTemplateTile;

// The settings the next generation sends, as the page keeps them.
struct PptSettings {
    int slideCount = 12;
    QString audience = QStringLiteral("受众 / 智能决策");
    QString scene = QStringLiteral("场景 / 智能决策");
    QString language = QStringLiteral("语言 / 简体中文");
    std::optional<QString> selectedTemplateId;
    bool customTab = false;

    // The part of a choice after its last "/", trimmed.
    static QString sentValue(const QString& choice);
};

// What one tile of the grid shows: its template, whether it is the chosen one, and whether it is
// one of the user's own (with a menu).
struct PptTemplateCell {
    PptTemplateItem item;
    bool selected = false;
    bool own = false;
    bool operator==(const PptTemplateCell&) const = default;
};

// The grid of template tiles: four columns 13 px apart, rows 12 px apart, each tile 1.4 times as
// wide as high. Tiles are kept by template id (repeats keyed apart) on the keyed core, and a
// tile is brought in line with its cell only when its cell changed.
class PptTemplateGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 4;
    static constexpr int columnGap = 13;
    static constexpr int rowGap = 12;

    struct Hooks {
        // A new tile, showing its template already: its connections.
        std::function<void(PptTemplateTile*)> made;
        // Called after made and whenever the tile's cell changed.
        std::function<void(PptTemplateTile*, const PptTemplateCell&)> update;
    };

    explicit PptTemplateGrid(Hooks hooks, QWidget* parent = nullptr);

    // Shows `cells` in order.
    void setCells(const QList<PptTemplateCell>& cells);
    QList<PptTemplateTile*> tiles() const { return m_tiles.rows(); }
    // Tiles made since the grid was created (reuse keeps it low).
    int tilesMade() const { return m_made; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    KeyedReconcile<PptTemplateCell, PptTemplateTile> m_tiles;
    int m_made = 0;
};

// The settings panel of the slides composer, 554 px high: slide count, content leanings,
// templates (the catalogue or the user's own, with upload and a menu per tile). Reads and writes
// the page's settings; the page does the template actions.
class PptSettingsPanel : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int panelHeight = 554;

    struct Actions {
        std::function<void()> close;
        std::function<void()> upload;
        std::function<void(const PptTemplateItem&)> download;
        std::function<void(const PptTemplateItem&)> rename;
        std::function<void(const PptTemplateItem&)> remove;
    };

    PptSettingsPanel(PptController* controller, PptSettings* settings, Actions actions,
                     QWidget* parent = nullptr);

    // Brings every control in line with the settings and the controller.
    void sync();
    PptTemplateGrid* grid() const { return m_grid; }
    KitButton* uploadButton() const { return m_upload; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitSelect* addSelect(QWidget* parent, const QString& key, QChar glyph,
                         const QStringList& options, QString PptSettings::*field);

    QPointer<PptController> m_controller;
    PptSettings* m_settings;
    Actions m_actions;
    QList<KitButton*> m_counts;
    QList<std::pair<KitSelect*, QString PptSettings::*>> m_selects;
    KitSegmentedControl* m_tabs = nullptr;
    KitButton* m_upload = nullptr;
    KitSpinner* m_uploadRing = nullptr;
    PptTemplateGrid* m_grid = nullptr;
};

}  // namespace vorlane
