/*
 * Builds the settings panel of the slides composer and lays out its grid of template tiles. A
 * control that changes a setting writes it straight into the page's PptSettings and then calls
 * sync(), which reads the settings and the controller again and sets the controls from them, so
 * the widgets hold no choice of their own. sync() also turns the current template list into cells;
 * the grid matches these to tiles by id, makes or updates tiles through the panel's hooks and
 * places them. Closing, uploading and the tile menu actions go out through the callbacks given to
 * the constructor.
 */
#include "features/ppt/presentation/PptSettingsPanel.h"

#include "features/ppt/application/PptController.h"
#include "features/ppt/presentation/PptTemplateTile.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/KeyedRows.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// These code points lie in Unicode's private use area, so they show as icons only in a font that
// maps them.
constexpr QChar kUserGlyph{0xE19F};
constexpr QChar kPresentationGlyph{0xE4AE};
constexpr QChar kGlobeGlyph{0xE0E8};
constexpr QChar kColumnsGlyph{0xE099};
constexpr QChar kImageGlyph{0xE0F6};
constexpr QChar kPaletteGlyph{0xE1DD};
constexpr QChar kUploadGlyph{0xE19E};
constexpr QChar kCloseGlyph{0xE1B2};
constexpr QChar kChevronRightGlyph{0xE06F};

// The chosen text itself is stored in PptSettings, and sync() finds it again by exact match. The
// first entry here equals the default in PptSettings; change one without the other and the default
// is no longer found in the list. The scene and language lists below follow the same rule.
const QStringList& audienceOptions() {
    static const QStringList o{QStringLiteral("受众 / 智能决策"),
                               QStringLiteral("受众 / 企业管理者"),
                               QStringLiteral("受众 / 普通客户")};
    return o;
}
const QStringList& sceneOptions() {
    static const QStringList o{QStringLiteral("场景 / 智能决策"), QStringLiteral("场景 / 工作汇报"),
                               QStringLiteral("场景 / 产品发布")};
    return o;
}
const QStringList& languageOptions() {
    static const QStringList o{QStringLiteral("语言 / 简体中文"), QStringLiteral("语言 / 繁体中文"),
                               QStringLiteral("语言 / English")};
    return o;
}

struct SlideCount {
    const char* label;
    int value;
};
// The label is only shown; the value is what gets stored, so "20-30页" stores 25. The default
// slideCount of 12 selects the first entry. sync() pairs these entries with the buttons by
// position, so there must be one button per entry, in this order.
constexpr SlideCount kSlideCounts[] = {{"10-15页", 12}, {"20-30页", 25}, {"25-35页", 30}};

// A section label: 14 px, 10 px above and 8 px below.
void addSettingsLabel(QVBoxLayout* column, const QString& text) {
    column->addSpacing(10);
    auto* label = new KitText(text, 14);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    column->addSpacing(8);
}

// A box shaped like the selects that does nothing.
KitSelect* settingsFilter(const QString& label, QChar glyph, int width, const QString& key) {
    auto* filter = new KitSelect;
    filter->setObjectName(key);
    filter->setEntries({label});
    filter->setCurrentIndex(0);
    filter->setFixedSize(width, 38);
    filter->setRadius(10);
    filter->setLeadingGlyph(glyph, 17, 5);
    filter->setChevronGlyph(kChevronRightGlyph, 17);
    filter->setPressable(false);
    return filter;
}

}  // namespace

// For "受众 / 企业管理者" the last slash is at index 3, so the text from index 4 is taken and trimmed to
// "企业管理者". Without a slash lastIndexOf() gives -1, the cut starts at 0 and the whole choice comes
// back trimmed.
QString PptSettings::sentValue(const QString& choice) {
    return choice.mid(choice.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

// The two hooks are moved out separately: made into the factory lambda, update into the
// reconciler. The factory sets the item before it calls made, so the hook can already read the
// template from the tile. It also shows the tile, because Qt keeps a child hidden when it is added
// to a parent that is already visible.
PptTemplateGrid::PptTemplateGrid(Hooks hooks, QWidget* parent)
    : QWidget(parent),
      m_tiles({[this, made = std::move(hooks.made)](const PptTemplateCell& cell) {
                   auto* tile = new PptTemplateTile(this);
                   ++m_made;
                   tile->setItem(cell.item);
                   if (made) made(tile);
                   tile->show();
                   return tile;
               },
               std::move(hooks.update),
               {}}) {
    // The vertical policy is fixed so that the grid takes the height its width asks for and
    // doesn't stretch into spare room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PptTemplateGrid::setCells(const QList<PptTemplateCell>& cells) {
    using Core = KeyedReconcile<PptTemplateCell, PptTemplateTile>;
    // A repeated id is keyed apart, so every template keeps its own tile.
    const QStringList keys =
        Core::keyedApart(Core::keysOf(cells, [](const PptTemplateCell& c) { return c.item.id; }));
    // The height at a given width depends only on the number of tiles, so the layout is asked
    // again only when that number changes. place() runs either way, since new tiles have no
    // position yet and kept ones may have moved in the order.
    const int before = m_tiles.count();
    m_tiles.reconcile(keys, cells);
    if (m_tiles.count() != before) updateGeometry();
    place();
}

// With 5 tiles at width 400 there are (5 + 3) / 4 = 2 rows, tiles are (400 - 39) / 4 = 90 wide and
// 64 high, and the grid needs 2 * 64 + 12 = 140. The early return for no tiles avoids a negative
// row gap.
int PptTemplateGrid::heightForWidth(int width) const {
    const int count = m_tiles.count();
    if (count == 0) return 0;
    const int rows = (count + columns - 1) / columns;
    const int tileWidth = (width - (columns - 1) * columnGap) / columns;
    const int tileHeight = qRound(tileWidth / 1.4);
    return rows * tileHeight + (rows - 1) * rowGap;
}

QSize PptTemplateGrid::sizeHint() const {
    const int w = std::max(width(), 400);
    return {w, heightForWidth(w)};
}

void PptTemplateGrid::resizeEvent(QResizeEvent*) { place(); }

// Uses the same integer arithmetic as heightForWidth(); if the two drift apart, the last row is
// cut off or leaves a gap. At width 400 the tile at index 5 falls in row 1, column 1, at x = 90 +
// 13 = 103 and y = 64 + 12 = 76. Rounding down can leave up to 3 px free at the right edge.
void PptTemplateGrid::place() {
    const int tileWidth = (width() - (columns - 1) * columnGap) / columns;
    const int tileHeight = qRound(tileWidth / 1.4);
    const QList<PptTemplateTile*> tiles = m_tiles.rows();
    for (int i = 0; i < tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        tiles[i]->setGeometry(column * (tileWidth + columnGap), row * (tileHeight + rowGap),
                              tileWidth, tileHeight);
    }
}

// The settings are kept as a plain pointer, so they must outlive the panel. The controller is held
// in a QPointer and may go away earlier.
PptSettingsPanel::PptSettingsPanel(PptController* controller, PptSettings* settings,
                                   Actions actions, QWidget* parent)
    : Themed<QWidget>(parent),
      m_controller(controller),
      m_settings(settings),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("ppt-settings"));
    setFixedHeight(panelHeight);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new KitText(QStringLiteral("PPT参数设置"), 18, QFont::Medium);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* close = KitIconButton::glyph(kCloseGlyph, 18, 32);
    close->setObjectName(QStringLiteral("ppt-settings-close"));
    close->setToolTip(QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.close) m_actions.close();
    });
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    column->addSpacing(6);

    addSettingsLabel(column, QStringLiteral("篇幅"));
    auto* counts = new QHBoxLayout;
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(10);
    for (const SlideCount& count : kSlideCounts) {
        auto* choice = new KitButton(KitButton::Variant::outlined, QString::fromUtf8(count.label));
        choice->setObjectName(QStringLiteral("ppt-slide-count-%1").arg(count.value));
        choice->setFixedSize(87, 36);
        choice->setFont(tokens::font(13));
        choice->setRadius(8);
        const int value = count.value;
        connect(choice, &QAbstractButton::clicked, this, [this, value] {
            m_settings->slideCount = value;
            sync();
        });
        counts->addWidget(choice);
        m_counts << choice;
    }
    counts->addStretch(1);
    column->addLayout(counts);

    addSettingsLabel(column, QStringLiteral("内容倾向"));
    auto* leanings = new QWidget;
    auto* wrap = new KitWrapLayout(10, 8, leanings);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(addSelect(leanings, QStringLiteral("ppt-audience"), kUserGlyph,
                              audienceOptions(), &PptSettings::audience));
    wrap->addWidget(addSelect(leanings, QStringLiteral("ppt-scene"), kPresentationGlyph,
                              sceneOptions(), &PptSettings::scene));
    wrap->addWidget(addSelect(leanings, QStringLiteral("ppt-language"), kGlobeGlyph,
                              languageOptions(), &PptSettings::language));
    column->addWidget(leanings);

    addSettingsLabel(column, QStringLiteral("模板选项"));
    m_tabs = new KitSegmentedControl({QStringLiteral("选择模板"), QStringLiteral("我的模板")});
    m_tabs->setObjectName(QStringLiteral("ppt-template-tabs"));
    m_tabs->setLook(KitSegmentedControl::Look::track);
    m_tabs->setFixedSize(174, 36);
    // Index 1 is the user's own templates. The handler runs only for changes made outside sync(),
    // which blocks the signals of the tabs while it sets them.
    connect(m_tabs, &KitSegmentedControl::currentIndexChanged, this, [this](int index) {
        m_settings->customTab = index == 1;
        sync();
    });
    column->addWidget(m_tabs, 0, Qt::AlignLeft);

    m_upload = new KitButton(KitButton::Variant::outlined, QStringLiteral("上传模板"));
    m_upload->setObjectName(QStringLiteral("ppt-template-upload"));
    m_upload->setIcon(KitGlyph::icon(kUploadGlyph, 18));
    m_upload->setIconSize(QSize(18, 18));
    m_upload->setFixedHeight(36);
    m_upload->setRadius(10);
    // The ring is a child of the button and lies on top of it; sync() shows it where the icon
    // otherwise sits.
    m_uploadRing = new KitSpinner(18, 2, &AppPalette::accent, m_upload);
    m_uploadRing->setObjectName(QStringLiteral("ppt-template-upload-ring"));
    m_uploadRing->hide();
    connect(m_upload, &QAbstractButton::clicked, this, [this] {
        if (m_actions.upload) m_actions.upload();
    });
    // The slot carries the 8 px gap above the button, so hiding the slot takes the gap away too.
    // sync() reaches it as the parent of m_upload, so the button has to stay a direct child of
    // this widget.
    auto* uploadSlot = new QWidget;
    uploadSlot->setObjectName(QStringLiteral("ppt-template-upload-slot"));
    auto* uploadRow = new QVBoxLayout(uploadSlot);
    uploadRow->setContentsMargins(0, 8, 0, 0);
    uploadRow->addWidget(m_upload, 0, Qt::AlignLeft);
    column->addWidget(uploadSlot);

    column->addSpacing(10);
    auto* filters = new QWidget;
    auto* filterWrap = new KitWrapLayout(10, 8, filters);
    filterWrap->setContentsMargins(0, 0, 0, 0);
    filterWrap->addWidget(settingsFilter(QStringLiteral("类目 / 全部"), kColumnsGlyph, 164,
                                         QStringLiteral("ppt-filter-category")));
    filterWrap->addWidget(settingsFilter(QStringLiteral("风格 / 全部"), kImageGlyph, 165,
                                         QStringLiteral("ppt-filter-style")));
    filterWrap->addWidget(settingsFilter(QStringLiteral("颜色 / 全部"), kPaletteGlyph, 165,
                                         QStringLiteral("ppt-filter-color")));
    column->addWidget(filters);

    column->addSpacing(12);
    PptTemplateGrid::Hooks tiles;
    // Connected once, when the tile is made. The id is read from the tile at the click, so the
    // handler stays right if the tile is given another item later.
    tiles.made = [this](PptTemplateTile* tile) {
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            m_settings->selectedTemplateId = tile->item().id;
            sync();
        });
    };
    // A new tile already has its item from the factory, and a cell may differ only in its
    // selection, so setItem() is left out when the item is the same. The actions are cleared as
    // well as set because a tile kept for the same id can change between the catalogue and the
    // user's own templates.
    tiles.update = [this](PptTemplateTile* tile, const PptTemplateCell& cell) {
        if (!(tile->item() == cell.item)) tile->setItem(cell.item);
        tile->setSelected(cell.selected);
        if (!cell.own) {
            tile->setActions(std::nullopt);
            return;
        }
        // Each acts on the template the tile shows when it is chosen.
        tile->setActions(PptTemplateTile::Actions{[this, tile] {
                                                      if (m_actions.download)
                                                          m_actions.download(tile->item());
                                                  },
                                                  [this, tile] {
                                                      if (m_actions.rename)
                                                          m_actions.rename(tile->item());
                                                  },
                                                  [this, tile] {
                                                      if (m_actions.remove)
                                                          m_actions.remove(tile->item());
                                                  }});
    };
    m_grid = new PptTemplateGrid(std::move(tiles));
    m_grid->setObjectName(QStringLiteral("ppt-template-grid"));
    column->addWidget(m_grid);
    column->addStretch(1);

    auto* scroll = new SmoothSingleChildScrollView(content, Qt::Vertical, QMargins(16, 12, 16, 14));
    scroll->setObjectName(QStringLiteral("ppt-settings-scroll"));
    auto* outer = new QVBoxLayout(this);
    // The 1 px at the bottom keeps the scroll view off the line that paintEvent() draws there.
    outer->setContentsMargins(0, 0, 0, 1);
    outer->addWidget(scroll);
    // Must stay last: sync() uses the tabs, the upload button, its ring and the grid without
    // checking them for null.
    sync();
}

// The member pointer names the setting this select edits, so one function serves audience, scene
// and language. The pair is also kept in m_selects, which lets sync() bring the stored text back
// into the select.
KitSelect* PptSettingsPanel::addSelect(QWidget* parent, const QString& key, QChar glyph,
                                       const QStringList& options, QString PptSettings::*field) {
    auto* select = new KitSelect(parent);
    select->setObjectName(key);
    select->setEntries(options);
    select->setFixedHeight(38);
    select->setRadius(10);
    select->setLeadingGlyph(glyph, 17, 5);
    select->setChevronGlyph(kChevronRightGlyph, 17);
    KitSelect::MenuLook menu;
    menu.options.itemHeight = 48;
    select->setMenuLook(std::move(menu));
    select->setMinimumWidth(select->sizeHint().width());
    connect(select, &KitSelect::activated, this, [this, select, field](int index) {
        m_settings->*field = select->entries().value(index);
        sync();
    });
    m_selects.append({select, field});
    return select;
}

// Can be called at any time and repeatedly. Once the controller is gone it returns at once and
// leaves the controls as they were.
void PptSettingsPanel::sync() {
    if (!m_controller) return;
    const AppPalette& p = AppPalette::of(this);
    for (int i = 0; i < m_counts.size(); ++i) {
        // A slideCount that is not in the table, such as 20, leaves all the buttons unmarked.
        const bool chosen = kSlideCounts[i].value == m_settings->slideCount;
        m_counts[i]->setBorder(chosen ? KitColor(QColor::fromRgba(0xFF6AA5FF))
                                      : KitColor(&AppPalette::border));
        m_counts[i]->setLabel(&AppPalette::textPrimary);
        m_counts[i]->setProperty("selected", chosen);
    }
    for (auto& [select, field] : m_selects)
        select->setCurrentIndex(int(select->entries().indexOf(m_settings->*field)));
    Q_UNUSED(p);

    const bool custom = m_settings->customTab;
    // Without the blocker, setting the index could emit currentIndexChanged, whose handler calls
    // sync() again from inside this call. It lasts until the end of the function and affects the
    // tabs only.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(custom ? 1 : 0);
    m_upload->parentWidget()->setVisible(custom);
    // During an upload the button is disabled, which stops a second click from starting another,
    // and the ring takes the place of the icon.
    const bool uploading = m_controller->uploadingTemplate();
    m_upload->setEnabled(!uploading);
    m_upload->setText(uploading ? QStringLiteral("模板处理中") : QStringLiteral("上传模板"));
    m_upload->setIcon(uploading ? QIcon() : KitGlyph::icon(kUploadGlyph, 18));
    // With the icon gone, the text has to clear the ring: 16 px edge, 18 px ring and 6 px gap make
    // 40. The ring is centred in the 36 px button at y = 9.
    m_upload->setPadding(uploading ? 16 + 18 + 6 : 16);
    m_uploadRing->move(16, (36 - 18) / 2);
    m_uploadRing->setVisible(uploading);

    const QList<PptTemplateItem> items =
        custom ? m_controller->customTemplates() : m_controller->templates();
    // The selected id survives a change of tab. If the list now shown has no such id, no tile is
    // marked, but the setting stays as it was.
    const std::optional<QString> chosen = m_settings->selectedTemplateId;
    QList<PptTemplateCell> cells;
    cells.reserve(items.size());
    for (const PptTemplateItem& item : items)
        cells.append({item, chosen && *chosen == item.id, custom});
    m_grid->setCells(cells);
    m_grid->updateGeometry();
}

void PptSettingsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppPalette& p = AppPalette::of(this);
    // The composer under it paints the surface and its rounded corners.
    painter.fillRect(QRect(0, height() - 1, width(), 1), p.border);
}

}  // namespace vorlane
