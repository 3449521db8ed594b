/*
 * Builds the memory page and keeps its widgets in step with a MemoryController, which may be null
 * or be exchanged at run time. User actions start coroutines on the controller; its signals only
 * set m_resetPending or collect ids and mark m_sync dirty, and sync() then copies the controller's
 * state into the widgets. Edits and deletions go through a dialog first, so the coroutines hold
 * the view by QPointer and check it after each wait. The search field's text is shared by loading,
 * sorting, retrying and the empty list's wording.
 */
#include "features/memory/presentation/MemoryManagementView.h"

#include "core/async/Spawn.h"
#include "core/async/TimerSource.h"
#include "core/text/Text.h"
#include "features/memory/presentation/MemoryEditDialog.h"
#include "features/memory/presentation/MemoryGlyphs.h"
#include "features/memory/presentation/MemoryList.h"
#include "features/memory/presentation/MemorySettingRow.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitDivider.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSearchField.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/AppConfirmDialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

const QColor kRed = QColor::fromRgba(0xFFE94B4B);
const QColor kBlue = QColor::fromRgba(0xFF1689F4);
constexpr int kToolbarHeight = 38;
// Half the toolbar height, which makes the ends full semicircles.
constexpr qreal kToolbarRadius = 19;

const QString kExplanation = QStringLiteral(
    "系统会从普通对话中自动提取与长期服务有关的事实，包括身份、公司与行业、能力、偏好、经营目标、"
    "当前项目、客户与团队情况以及已确认决策；不需要每次明确说“请记住”。你也可以通过对话主动添加记忆"
    "。");

// Wrapped muted text at 13 px with a line height of 1.25.
class ExplanationText : public Themed<QWidget> {
public:
    ExplanationText(QString text, QWidget* parent)
        : Themed<QWidget>(parent), m_text(std::move(text)) {
        // Set on the widget so that measuring and painting both use font() and break the lines
        // alike.
        setFont(tokens::font(13));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets the layout ask heightForWidth(), so the text gets more height as the page narrows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // A line is 16.25 px high; three lines make 48.75, rounded up to 49 so that the last one
        // isn't cut.
        return int(std::ceil(lineHeight() * lines(width).size()));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(AppPalette::of(this).textMuted);
        const QFontMetricsF fm(font());
        qreal y = 0;
        for (const QString& line : lines(width())) {
            // Centres the font's own height within the 16.25 px line, then goes down by the ascent
            // to the baseline that drawText() expects.
            painter.drawText(QPointF(0, y + (lineHeight() - fm.height()) / 2 + fm.ascent()), line);
            y += lineHeight();
        }
    }

private:
    qreal lineHeight() const { return 13 * 1.25; }
    // Breaks the text afresh on each call; heightForWidth() and paintEvent() both use it, so the
    // reserved height fits the painted lines for the same width.
    QStringList lines(int width) const {
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // At least 1 px, so a widget with no width yet still gets a valid line width.
            line.setLineWidth(std::max(1, width));
            out << m_text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
};

// The search field: the kit's, 38 px high with radius 19 and 14 px text.
KitSearchField* makeSearchField(QWidget* parent) {
    auto* field = new KitSearchField(QStringLiteral("搜索相关记忆"), parent);
    field->setFieldHeight(kToolbarHeight);
    field->setRadius(kToolbarRadius);
    field->setTextSize(14);
    return field;
}

// "全部删除": outlined in red with a bin glyph before the label; muted when disabled.
class ClearButton : public KitButton {
public:
    explicit ClearButton(QWidget* parent)
        : KitButton(Variant::outlined, QStringLiteral("全部删除"), parent) {
        setRadius(kToolbarRadius);
        setFixedHeight(kToolbarHeight);
        setFont(tokens::font(14, QFont::Medium));
        setAccessibleName(QStringLiteral("全部删除"));
    }

    // Shared by outline, glyph and label, so the three change together when the button is
    // disabled.
    QColor tint() const { return isEnabled() ? kRed : faded(AppPalette::of(this).textMuted, 0.7); }
    QSize sizeHint() const override {
        const int label = fontMetrics().horizontalAdvance(text());
        // Left inset 14, glyph 18, gap 6, label, right inset 16: a 56 px label gives 110.
        // paintContent() repeats these offsets, so change them in both places.
        return {14 + 18 + 6 + label + 16, kToolbarHeight};
    }
    // Equal to the size hint, so a narrow toolbar takes width from the search field and not from
    // the label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        // A 1 px pen is centred on its path; the inset of half a pixel keeps the stroke inside the
        // widget and on whole pixels. The radius shrinks by the same half, from 19 to 18.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, radius() - 0.5, radius() - 0.5);
        QColor outline = tint();
        // Only the enabled outline is softened here, as the disabled tint is already faded.
        if (state.enabled) outline.setAlphaF(0.6f);
        painter.strokePath(shape, QPen(outline, 1));
        // Hover and press take the button's red.
        interaction().setOverlayBase(kRed);
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        const QColor c = tint();
        KitGlyph::paint(painter, QRectF(14, (height() - 18) / 2.0, 18, 18), memoryglyph::trash, c);
        painter.setPen(c);
        painter.setFont(font());
        painter.drawText(QRectF(14 + 18 + 6, 0, width() - 14 - 18 - 6, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

// The error line: a red alert glyph, the fixed failure text and a "重试" text button.
class ErrorRow : public QWidget {
public:
    explicit ErrorRow(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 0);
        row->setSpacing(0);
        row->addWidget(new KitGlyph(memoryglyph::circleAlert, 18, kRed, this), 0, Qt::AlignVCenter);
        row->addSpacing(6);
        auto* text = new KitText(QStringLiteral("加载失败，请稍后重试"), 12, QFont::Normal,
                                 &AppPalette::textMuted, this);
        text->setObjectName(QStringLiteral("memory-error-text"));
        text->setFixedColor(kRed);
        row->addWidget(text, 0, Qt::AlignVCenter);
        row->addSpacing(4);
        retry = new KitButton(KitButton::Variant::text, QStringLiteral("重试"), this);
        retry->setObjectName(QStringLiteral("memory-retry-button"));
        retry->setFont(tokens::font(12, QFont::Medium));
        retry->setPadding(8);
        retry->setFixedHeight(28);
        row->addWidget(retry, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }

    // Public so that the view can connect to its click; the row owns it as its Qt parent.
    KitButton* retry;
};

}  // namespace

// The order at the end matters: widgets exist before anything is connected, subscribe() comes
// before the first load so that its signals are heard, and sync() runs once directly so that the
// page shows a valid state from the start, even without a controller.
MemoryManagementView::MemoryManagementView(MemoryController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("memory-management-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(
        new KitText(QStringLiteral("保存的记忆"), 18, QFont::Bold, &AppPalette::textPrimary, this));
    column->addSpacing(6);
    column->addWidget(new ExplanationText(kExplanation, this));
    column->addSpacing(16);

    // The box around the two switch rows: a `border` outline with radius 16.
    auto* box = new KitCard(this);
    box->setFill(KitColor());
    box->setRadius(16);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 2, 14, 2);
    boxColumn->setSpacing(0);
    m_memoryRow = new MemorySettingRow(
        QStringLiteral("memory-enabled-switch"), QStringLiteral("记忆提取和参考"),
        QStringLiteral("开启后自动保存相关事实，并只在后续相关问题中参考"), box);
    m_historyRow = new MemorySettingRow(
        QStringLiteral("history-enabled-switch"), QStringLiteral("使用聊天历史"),
        QStringLiteral("开启后同一对话会参考之前的消息；关闭后只使用当前消息和已启用记忆"), box);
    boxColumn->addWidget(m_memoryRow);
    boxColumn->addWidget(new KitDivider(Qt::Horizontal, box));
    boxColumn->addWidget(m_historyRow);
    column->addWidget(box);
    column->addSpacing(16);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(0);
    m_search = makeSearchField(this);
    m_search->setObjectName(QStringLiteral("memory-search-field"));
    toolbar->addWidget(m_search, 1);
    toolbar->addSpacing(8);
    m_sort = KitIconButton::glyph(memoryglyph::arrowDown, 23, kToolbarHeight, this);
    m_sort->setObjectName(QStringLiteral("memory-sort-button"));
    m_sort->setColor(kBlue);
    toolbar->addWidget(m_sort);
    toolbar->addSpacing(4);
    m_clear = new ClearButton(this);
    m_clear->setObjectName(QStringLiteral("memory-clear-button"));
    toolbar->addWidget(m_clear);
    column->addLayout(toolbar);

    auto* errorRow = new ErrorRow(this);
    errorRow->setObjectName(QStringLiteral("memory-error-row"));
    // Hidden until sync() finds an error message in the controller.
    errorRow->hide();
    m_errorRow = errorRow;
    column->addWidget(errorRow);
    column->addSpacing(8);

    // Shows one of three pages, spinner, text or list, as chosen at the end of sync().
    m_states = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_states);
    m_loadingPage->setObjectName(QStringLiteral("memory-loading"));
    {
        auto* inner = new QHBoxLayout(m_loadingPage);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        inner->addStretch(1);
        inner->addWidget(new KitSpinner(18, 2, &AppPalette::textMuted, m_loadingPage));
        inner->addWidget(new KitText(QStringLiteral("加载中..."), 12, QFont::Normal,
                                     &AppPalette::textMuted, m_loadingPage));
        inner->addStretch(1);
    }
    m_emptyText = new KitText(QString(), 13, QFont::Normal, &AppPalette::textMuted, m_states);
    m_emptyText->setObjectName(QStringLiteral("memory-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_list = new MemoryList(m_states);
    m_list->setObjectName(QStringLiteral("memory-list"));
    m_states->addWidget(m_loadingPage);
    m_states->addWidget(m_emptyText);
    m_states->addWidget(m_list);
    // The pages get all the height that the parts above leave over.
    column->addWidget(m_states, 1);

    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { searchChanged(text); });
    connect(m_sort, &QAbstractButton::clicked, this, [this] {
        // The search text is read at the moment of the click, so sorting keeps the current search
        // even if its delayed load hasn't started.
        if (m_controller) spawn(m_controller->toggleSort(searchText()));
    });
    // No check for a controller here: clearMemories() makes it after the dialog, when it counts.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { spawn(clearMemories()); });
    connect(errorRow->retry, &QAbstractButton::clicked, this, [this] {
        if (m_controller) spawn(m_controller->load(searchText()));
    });
    // The row merely asks for a change; the value shown is set by sync() from the controller's
    // state.
    connect(m_memoryRow, &MemorySettingRow::changeRequested, this, [this](bool value) {
        if (m_controller) spawn(m_controller->setMemoryEnabled(value));
    });
    connect(m_historyRow, &MemorySettingRow::changeRequested, this, [this](bool value) {
        if (m_controller) spawn(m_controller->setHistoryEnabled(value));
    });
    connect(m_list, &MemoryList::actionsRequested, this,
            [this](const QString& id, QWidget* anchor) { openActions(id, anchor); });

    subscribe();
    sync();
    if (m_controller) spawn(m_controller->load(std::nullopt, true));
}

MemoryManagementView::~MemoryManagementView() {
    // The timer's callback uses this view, so it must not fire once the view is gone.
    if (m_searchTimer) m_searchTimer->cancel();
    if (m_menu) m_menu->deleteLater();
}

// The view is the context of each connection, which lets setController() drop them all with one
// disconnect() call.
void MemoryManagementView::subscribe() {
    if (!m_controller) return;
    MemoryController* c = m_controller;
    connect(c, &MemoryController::changed, this, [this] { m_sync.markDirty(); });
    connect(c, &MemoryController::entriesReset, this, [this] {
        // Has sync() hand over the whole list instead of single rows.
        m_resetPending = true;
        m_sync.markDirty();
    });
    connect(c, &MemoryController::entryChanged, this, [this](const QString& id) {
        // A set, so several changes to one memory before the next sync() lead to one row update.
        m_changedIds.insert(id);
        m_sync.markDirty();
    });
}

// Null is allowed and leaves an empty page with its switches disabled.
void MemoryManagementView::setController(MemoryController* controller) {
    if (controller == m_controller) return;
    // Without this, signals of the former controller would go on marking this view dirty and
    // adding ids that mean nothing to the new one.
    if (m_controller) disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // The rows shown come from the former controller, so the whole list has to be replaced; ids
    // collected so far are dropped for the same reason.
    m_resetPending = true;
    m_changedIds.clear();
    subscribe();
    m_sync.markDirty();
    // The search field keeps its text across the exchange, so the new controller starts with that
    // search.
    if (m_controller) spawn(m_controller->load(searchText(), true));
}

QString MemoryManagementView::searchText() const { return m_search->text(); }

void MemoryManagementView::searchChanged(const QString& text) {
    // Each edit puts a new timer in place of the last, and the delay starts over. The text is
    // captured by value, while the controller is looked up when the timer fires, so a load goes to
    // whichever one is set by then.
    m_searchTimer = std::make_unique<Timer>(
        TimerSource::current().singleShot(std::chrono::milliseconds(searchDelayMs), [this, text] {
            if (m_controller) spawn(m_controller->load(text));
        }));
    // The empty list's text depends on the search.
    m_sync.markDirty();
}

// Returns a copy, which callers can keep across a dialog while the controller's list changes.
// Gives nothing for an unknown id or when there is no controller.
std::optional<MemoryEntryDto> MemoryManagementView::entryOf(const QString& id) const {
    if (!m_controller) return std::nullopt;
    for (const MemoryEntryDto& e : m_controller->entries()) {
        if (e.id == id) return e;
    }
    return std::nullopt;
}

// Safe to run at any time after construction, as it reads everything anew from the controller;
// only the list update depends on what was collected since the last run.
void MemoryManagementView::sync() {
    MemoryController* c = m_controller;
    const bool saving = c && c->savingSettings();
    // Without a controller both switches show as on but can't be used.
    m_memoryRow->setValue(c ? c->memoryEnabled() : true);
    m_historyRow->setValue(c ? c->historyEnabled() : true);
    // Locked while a setting is being saved, so a second change can't start before the first has
    // ended.
    m_memoryRow->memorySwitch()->setEnabled(c && !saving);
    m_historyRow->memorySwitch()->setEnabled(c && !saving);

    const bool oldest = c && c->sortOrder() == MemorySortOrder::oldest;
    // The arrow shows the order in force, while the tip names the one a click switches to: with
    // oldest first, the arrow points up and the tip offers newest first.
    m_sort->setGlyph(oldest ? memoryglyph::arrowUp : memoryglyph::arrowDown);
    const QString sortTip =
        oldest ? QStringLiteral("切换为最新优先") : QStringLiteral("切换为最早优先");
    m_sort->setToolTip(sortTip);
    m_sort->setAccessibleName(sortTip);
    m_sort->setEnabled(c && !c->loading());

    const QList<MemoryEntryDto> entries = c ? c->entries() : QList<MemoryEntryDto>{};
    // Follows the entries at hand, so a search that finds nothing disables the button too.
    m_clear->setEnabled(!entries.isEmpty());
    m_errorRow->setVisible(c && c->errorMessage().has_value());

    if (m_resetPending) {
        // A full replacement already includes every single change, so the collected ids aren't
        // needed then.
        m_list->setEntries(entries);
    } else {
        // An id that is no longer among the entries matches nothing and is skipped.
        for (const QString& id : std::as_const(m_changedIds)) {
            for (const MemoryEntryDto& e : entries) {
                if (e.id != id) continue;
                m_list->updateEntry(e);
                break;
            }
        }
    }
    m_resetPending = false;
    m_changedIds.clear();

    // The spinner appears only when there is nothing to show; a reload with entries present leaves
    // the list in place.
    if (entries.isEmpty() && c && c->loading()) {
        m_states->setCurrentWidget(m_loadingPage);
    } else if (entries.isEmpty()) {
        // A search of blanks counts as none, so it gets the "no memories" text, not "nothing
        // found".
        m_emptyText->setText(text::trim(searchText()).isEmpty() ? QStringLiteral("暂无记忆")
                                                                : QStringLiteral("未找到相关记忆"));
        m_states->setCurrentWidget(m_emptyText);
    } else {
        m_states->setCurrentWidget(m_list);
    }
}

KitMenu* MemoryManagementView::openMenu() const { return m_menu; }

void MemoryManagementView::openActions(const QString& id, QWidget* anchor) {
    const std::optional<MemoryEntryDto> entry = entryOf(id);
    // The memory may have gone from the controller while its row was still on screen.
    if (!entry || !anchor) return;
    // Closes an earlier menu before m_menu is pointed at the new one.
    if (m_menu) m_menu->dismiss();
    KitMenu::Options options;
    // 102 wide; the settling entries' longer labels widen it so that they are not cut.
    const QStringList labels =
        entry->hasConflict() ? QStringList{QStringLiteral("采用这条"), QStringLiteral("保留原记忆"),
                                           QStringLiteral("纠正"), QStringLiteral("删除")}
                             : QStringList{QStringLiteral("纠正"), QStringLiteral("删除")};
    int widest = 0;
    const QFontMetrics metrics(tokens::font(tokens::type::body));
    for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    // Adds the insets on both sides, the icon (18), its gap (10), the widest label and 2 px to
    // spare. A label of 70 needs 100 plus the insets. The 18 and 10 must match iconSize and
    // iconGap below.
    options.width = std::max(102, 2 * (options.padding + options.itemInset) + 18 + 10 + widest + 2);
    options.radius = 18;
    options.itemHeight = 46;
    options.iconSize = 18;
    options.iconGap = 10;
    options.openMs = 160;
    options.closeMs = 90;
    auto* menu = new KitMenu(options, this);
    menu->setObjectName(QStringLiteral("memory-actions-menu"));
    m_menu = menu;
    // Each menu serves one opening and deletes itself after closing.
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    // Icons are rendered at the screen's pixel ratio so that they stay sharp on high-density
    // displays.
    const qreal dpr = devicePixelRatioF();
    const QColor label = AppPalette::of(this).textPrimary;
    // The callbacks hold the view weakly and the id by value, so they depend on neither the row
    // nor the anchor that opened the menu.
    const QPointer<MemoryManagementView> self(this);
    if (entry->hasConflict()) {
        menu->addItem(
                KitMenu::Icon::fromIcon(KitGlyph::icon(memoryglyph::circleCheck, 18, label, dpr)),
                labels.at(0),
                [self, id] {
                    // True adopts this memory, false in the next item keeps the former one.
                    if (self) spawn(self->settleConflict(id, true));
                })
            ->setObjectName(QStringLiteral("memory-menu-accept"));
        menu->addItem(KitMenu::Icon::fromIcon(KitGlyph::icon(memoryglyph::undo, 18, label, dpr)),
                      labels.at(1),
                      [self, id] {
                          if (self) spawn(self->settleConflict(id, false));
                      })
            ->setObjectName(QStringLiteral("memory-menu-keep"));
    }
    menu->addItem(KitMenu::Icon::fromIcon(KitGlyph::icon(memoryglyph::pencil, 18, label, dpr)),
                  QStringLiteral("纠正"),
                  [self, id] {
                      if (self) spawn(self->editMemory(id));
                  })
        ->setObjectName(QStringLiteral("memory-menu-edit"));
    menu->addItem(
            KitMenu::Icon::fromIcon(KitGlyph::icon(memoryglyph::trash, 18, kRed, dpr)),
            QStringLiteral("删除"),
            [self, id] {
                if (self) spawn(self->deleteMemory(id));
            },
            kRed)
        ->setObjectName(QStringLiteral("memory-menu-delete"));
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    // Lines up the menu's right edge with the anchor's, 4 px below it: an anchor ending at x = 900
    // and a width of 102 put the menu at 798.
    menu->popup(QPoint(below.x() - *options.width, below.y() + 4));
}

// The id is taken by value because the coroutine outlives the caller's string; a reference could
// dangle once the dialog is awaited.
QCoro::Task<> MemoryManagementView::editMemory(QString id) {
    const QPointer<MemoryManagementView> self(this);
    const std::optional<MemoryEntryDto> entry = entryOf(id);
    if (!entry) co_return;
    const std::optional<QString> text = co_await showMemoryEditDialog(this, entry->content);
    // Unedited is unchanged: nothing to send.
    if (!self || !self->m_controller || !text || *text == entry->content) co_return;
    const QString corrected = text::trim(*text);
    // Looked up again because the memory may have changed while the dialog was open. If it is
    // gone, the content from before the dialog is used.
    const std::optional<MemoryEntryDto> now = self->entryOf(id);
    const QString current = now ? now->content : entry->content;
    // Turning "A" into "A " passes the first test but equals the current content once trimmed, so
    // nothing is sent; neither is a text of blanks. The trimmed copy serves only these tests, and
    // update() receives the text as typed.
    if (corrected.isEmpty() || corrected == current) co_return;
    spawn(self->m_controller->update(id, *text));
}

QCoro::Task<> MemoryManagementView::settleConflict(QString id, bool accept) {
    const QPointer<MemoryManagementView> self(this);
    // Remembered to tell after the wait whether the view still has the same controller. That
    // comparison must come before the pointer is used again.
    MemoryController* controller = m_controller;
    if (!controller) co_return;
    // Kept to notice whether the user has typed another search during the wait.
    const QString searched = searchText();
    co_await controller->resolveConflict(id, accept);
    if (!self || self->m_controller != controller) co_return;
    // A failure keeps the list as it was, and the field with it; so does a search typed since.
    if (controller->errorMessage() || self->searchText() != searched) co_return;
    // Drops a search still waiting for its delay, which would otherwise load with the text that is
    // about to be cleared.
    self->m_searchTimer.reset();
    // Without the blocker clear() would emit textChanged, and searchChanged() would start another
    // delayed load.
    const QSignalBlocker quiet(self->m_search);
    self->m_search->clear();
    // Done by hand because the blocked signal would have done it; the empty page's wording depends
    // on the search text.
    self->m_sync.markDirty();
}

QCoro::Task<> MemoryManagementView::deleteMemory(QString id) {
    const QPointer<MemoryManagementView> self(this);
    const bool confirmed = co_await showAppConfirmDialog(
        this, QStringLiteral("删除记忆"), QStringLiteral("确定删除这条记忆吗？删除后无法恢复。"),
        QStringLiteral("删除"));
    // After the wait the view is tested before its members, and the controller is read afresh, as
    // it may have been exchanged or removed while the dialog was open.
    if (!self || !confirmed || !self->m_controller) co_return;
    spawn(self->m_controller->remove(id));
}

QCoro::Task<> MemoryManagementView::clearMemories() {
    const QPointer<MemoryManagementView> self(this);
    const bool confirmed = co_await showAppConfirmDialog(
        this, QStringLiteral("全部删除"), QStringLiteral("确定删除全部记忆吗？删除后无法恢复。"),
        QStringLiteral("全部删除"));
    if (!self || !confirmed || !self->m_controller) co_return;
    // No search text is passed, in keeping with the question in the dialog, which speaks of all
    // memories and not of those found.
    spawn(self->m_controller->clear());
}

}  // namespace vorlane
