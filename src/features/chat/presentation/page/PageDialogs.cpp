/*
 * Builds two modal dialogs as coroutines, one to pick an export format and one to confirm a
 * deletion. Each function lays out a card and connects its buttons to close the card's route with
 * an integer. It then suspends on the route and turns the integer it gets back into the caller's
 * type. The handlers and the code after the wait share nothing but that number, so the two sides
 * must agree on its meaning.
 */
#include "features/chat/presentation/page/PageDialogs.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// The "</>" mark of the Markdown row.
class CodeMark : public Themed<QWidget> {
public:
    // The same 22 is passed for the picture icons of the other rows, which keeps the labels in
    // line.
    explicit CodeMark(QWidget* parent = nullptr) : Themed<QWidget>(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent is looked up at each paint, not stored, so a repaint uses the current
        // palette.
        p.setPen(
            QPen(AppPalette::of(this).accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two chevrons mirror each other about x = 11 (7 + 15 = 22, 2.5 + 19.5 = 22), and the
        // slash is centred on (11, 11).
        p.drawPolyline(QPolygonF({QPointF(7, 6), QPointF(2.5, 11), QPointF(7, 16)}));
        p.drawPolyline(QPolygonF({QPointF(15, 6), QPointF(19.5, 11), QPointF(15, 16)}));
        p.drawLine(QPointF(12.5, 4.5), QPointF(9.5, 17.5));
    }
};

// One format row: icon, 12 px, label; the whole row is the button, tinted in the accent while
// hovered or focused and more while pressed.
class FormatRow : public KitPressable {
public:
    FormatRow(QWidget* icon, const QString& label, QWidget* parent = nullptr)
        : KitPressable(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(48);
        setRadius(10);
        // The row paints its own state tint in paintBackground, so the base class's overlays stay
        // off.
        setShowsOverlays(false);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(12);
        // The icon is created without a parent; from here the row owns it.
        icon->setParent(this);
        // Icon and label let the mouse through, so a click on either reaches the row itself.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon);
        auto* text = new KitText(label, 15, QFont::Normal, &AppPalette::textPrimary, this);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(text, 1);
        // Not drawn, as paintContent is empty; it gives the button a text that accessibility tools
        // can read.
        setText(label);
    }

protected:
    void paintBackground(QPainter& p, const KitControlState& state) override {
        if (!state.hovered && !state.focused && !state.pressed) return;
        p.setPen(Qt::NoPen);
        // Pressed wins over hovered and focused: a row that is both hovered and pressed gets 0.16,
        // not 0.08.
        p.setBrush(faded(AppPalette::of(this).accent, state.pressed ? 0.16 : 0.08));
        p.drawPath(overlayShape());
    }
    void paintContent(QPainter&, const KitControlState&) override {}
};

// The radius is half the minimum height, 19 for a 38 px pill, so the ends are full half circles
// only while the button keeps that height.
KitButton* pill(KitButton::Variant variant, const QString& label, QSize minimum, QWidget* parent) {
    auto* b = new KitButton(variant, label, parent);
    b->setRadius(minimum.height() / 2.0);
    b->setMinimumSize(minimum);
    return b;
}

}  // namespace

QCoro::Task<std::optional<QString>> showExportFormatDialog(QWidget* context) {
    auto* card = new KitCard;
    card->setRadius(18);
    card->setObjectName(QStringLiteral("export-format-dialog"));
    card->setFixedWidth(340);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 20, 12, 12);
    column->setSpacing(4);
    auto* title = new KitText(QStringLiteral("选择导出格式"), 18, QFont::DemiBold,
                              &AppPalette::textPrimary, card);
    title->setObjectName(QStringLiteral("export-format-title"));
    title->setContentsMargins(12, 0, 12, 8);
    column->addWidget(title);
    // The order matters: a row's index is the dialog's result, and the switch below maps it back
    // to a format.
    const struct {
        const char* format;
        QWidget* icon;
        const char* label;
    } rows[] = {
        {"docx", KitGlyph::asset(QStringLiteral("assets/images/original/file.png"), 22),
         "Word 文档 (.docx)"},
        {"md", new CodeMark, "Markdown (.md)"},
        {"xlsx", KitGlyph::asset(QStringLiteral("assets/images/original/excel.png"), 22),
         "Excel 工作簿 (.xlsx)"},
    };
    for (int i = 0; i < 3; ++i) {
        auto* row = new FormatRow(rows[i].icon, QString::fromUtf8(rows[i].label), card);
        row->setObjectName(QStringLiteral("export-format-") + QLatin1String(rows[i].format));
        // The index is captured by value, since the loop variable is gone by the time of a click.
        QObject::connect(row, &QAbstractButton::clicked, card,
                         [card, i] { closeDialogRoute(card, i); });
        column->addWidget(row);
    }
    const int result = co_await showDialogRoute(context, card);
    switch (result) {
        case 0:
            co_return QStringLiteral("docx");
        case 1:
            co_return QStringLiteral("md");
        case 2:
            co_return QStringLiteral("xlsx");
        // A result that is not a row index means no format was picked.
        default:
            co_return std::nullopt;
    }
}

QCoro::Task<bool> showDeleteTurnDialog(QWidget* context) {
    auto* card = new KitCard;
    card->setRadius(18);
    card->setObjectName(QStringLiteral("delete-turn-dialog"));
    // At most 400 wide, 24 from the window's edges.
    const QWidget* window = context ? context->window() : nullptr;
    const int room = window ? window->width() - 48 : 400;
    // A 360 px window gives 312 and a 1000 px one 400. Below 248 px the minimum of 200 wins and
    // the side gaps shrink under 24. The width is worked out once, before the dialog is shown.
    card->setFixedWidth(std::max(200, std::min(400, room)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 18);
    column->setSpacing(12);
    auto* title = new KitText(QStringLiteral("确认删除"), 18, QFont::DemiBold,
                              &AppPalette::textPrimary, card);
    column->addWidget(title);
    auto* text = new KitText(QStringLiteral("确定要删除这条消息及对应的提问吗？删除后不可恢复。"),
                             15, QFont::Normal, &AppPalette::textSecondary, card);
    text->setObjectName(QStringLiteral("delete-turn-text"));
    // The card's width is fixed, so a long text has to grow downwards.
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The stretch takes the spare width and pushes both buttons to the right.
    buttons->addStretch(1);
    auto* cancel = pill(KitButton::Variant::outlined, QStringLiteral("取消"), {90, 38}, card);
    cancel->setObjectName(QStringLiteral("delete-turn-cancel"));
    auto* confirm = pill(KitButton::Variant::filled, QStringLiteral("确定"), {92, 38}, card);
    confirm->setObjectName(QStringLiteral("delete-turn-confirm"));
    // The accent pill: dark with white text on a light card, light on a dark card.
    confirm->setFill(&AppPalette::accent);
    confirm->setLabel(&AppPalette::surface);
    confirm->setBorder(&AppPalette::border);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, card,
                     [card] { closeDialogRoute(card, 0); });
    QObject::connect(confirm, &QAbstractButton::clicked, card,
                     [card] { closeDialogRoute(card, 1); });
    const int result = co_await showDialogRoute(context, card);
    // Only the confirm button's 1 counts as consent; every other result leaves the messages alone.
    co_return result == 1;
}

}  // namespace vorlane
