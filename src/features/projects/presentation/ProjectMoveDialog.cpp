/*
 * Lets the user pick the project a conversation moves to and answers with the choice. The card is
 * built first, with one button per choice, and each button closes the dialog route with its own
 * number. The coroutine waits for that number and turns it back into a target id, an empty text or
 * no value. The numbering of the buttons and the decoding at the end must therefore stay in step.
 */
#include "features/projects/presentation/ProjectMoveDialog.h"

#include "features/projects/presentation/ProjectWorkspaceParts.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitText.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

constexpr int kCardWidth = 360;
constexpr int kOptionHeight = 44;
constexpr int kOptionInset = 16;
constexpr int kIndent = 14;
constexpr int kDialogRadius = 16;

// One choice: an 18 px folder glyph and the name after it, indented by its depth.
class MoveOption : public KitPressable {
public:
    MoveOption(QChar glyph, const QString& name, int depth, QWidget* parent)
        : KitPressable(parent) {
        setRadius(tokens::radius::control);
        setFixedHeight(kOptionHeight);
        // No setText: a "&" in a name would become a keyboard mnemonic.
        setAccessibleName(name);
        auto* row = new QHBoxLayout(this);
        // Each level shifts the glyph and the name by 14 px: depth 0 starts at 16, depth 2 at 16 +
        // 2 * 14 = 44. A negative depth counts as 0.
        row->setContentsMargins(kOptionInset + kIndent * std::max(0, depth), 0, kOptionInset, 0);
        row->setSpacing(tokens::space::m);
        row->addWidget(new KitGlyph(glyph, 18, &AppPalette::iconMuted, this), 0, Qt::AlignVCenter);
        auto* label = new ElidedText(name, tokens::type::body, 1, QFont::Normal,
                                     &AppPalette::textPrimary, this);
        // The label covers most of the row; without this it could take the clicks meant for the
        // button under it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1, Qt::AlignVCenter);
    }

    QSize sizeHint() const override { return {kCardWidth, kOptionHeight}; }
    // A minimum width of 0 lets the row shrink with a narrow card; the name is then elided.
    QSize minimumSizeHint() const override { return {0, kOptionHeight}; }

protected:
    // The glyph and the name are child widgets that paint themselves, so the button adds no
    // content of its own.
    void paintContent(QPainter&, const KitControlState&) override {}
};

}  // namespace

// The targets come by value: they are read again after the wait, when the caller's list may be
// gone.
QCoro::Task<std::optional<QString>> showProjectMoveDialog(QWidget* context,
                                                          QList<ProjectMoveTarget> targets) {
    auto* card = new KitCard;
    card->setObjectName(QStringLiteral("project-move-dialog"));
    card->setRadius(kDialogRadius);
    const QWidget* window = context ? context->window() : nullptr;
    // Leaves 48 px of the window free in each direction; without a window a room of 360 by 600 is
    // assumed.
    const QSize room = window ? window->size() - QSize(48, 48) : QSize(kCardWidth, 600);
    // A window 300 px wide gives a card of 252, one of 1000 px gives 360, and below 248 px the
    // card stays at 200.
    card->setFixedWidth(std::clamp(room.width(), 200, kCardWidth));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, tokens::space::xl, 0, tokens::space::m);
    column->setSpacing(0);
    auto* title = new KitText(QStringLiteral("移动会话"), 18, QFont::DemiBold,
                              &AppPalette::textPrimary, card);
    title->setObjectName(QStringLiteral("project-move-title"));
    title->setContentsMargins(24, 0, 24, 0);
    column->addWidget(title);
    column->addSpacing(tokens::space::m);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(tokens::space::xs, 0, tokens::space::xs, 0);
    rows->setSpacing(0);
    // Result 0 is moving out, i + 1 the target at i.
    const auto addOption = [&](QChar glyph, const QString& name, int depth, const QString& key,
                               int result) {
        auto* option = new MoveOption(glyph, name, depth, list);
        option->setObjectName(key);
        // The card is the connection's context, so the handler goes with it. The card and the
        // number are captured by value because the click comes long after addOption has returned.
        QObject::connect(option, &QAbstractButton::clicked, card,
                         [card, result] { closeDialogRoute(card, result); });
        rows->addWidget(option);
    };
    // Moving out is offered even when there are no targets, so the dialog has at least one option.
    addOption(projectglyph::folderOff, QStringLiteral("移出项目"), 0,
              QStringLiteral("project-move-out"), 0);
    for (int i = 0; i < targets.size(); ++i) {
        const ProjectMoveTarget& t = targets.at(i);
        addOption(projectglyph::folder, t.name, t.depth,
                  QStringLiteral("project-move-option-") + t.id, i + 1);
    }
    auto* scroll = new SmoothSingleChildScrollView(list, Qt::Vertical, {}, nullptr, card);
    scroll->setObjectName(QStringLiteral("project-move-list"));
    scroll->setFocusPolicy(Qt::NoFocus);
    // Every option when they fit, else as many as the window leaves room for.
    const int all = int(targets.size() + 1) * kOptionHeight;
    const int chrome = tokens::space::xl + 28 + tokens::space::m + tokens::space::m;
    // At least three rows (132 px) stay visible however low the window is, unless there are fewer:
    // one target makes two rows, 88 px.
    scroll->setFixedHeight(std::min(all, std::max(3 * kOptionHeight, room.height() - chrome)));
    column->addWidget(scroll);

    DialogRouteStyle style;
    style.radius = kDialogRadius;
    // The barrier keeps the focus: no option looks chosen before the user moves to one.
    style.focusFirstControl = false;
    const int result = co_await showDialogRoute(context, card, style);
    // The dismissed value is tested before the number is used, and the range check keeps the index
    // below inside the list.
    if (result == ModalBarrier::dismissed || result < 0 || result > targets.size())
        co_return std::nullopt;
    // An empty text is still an answer, unlike no value, so callers must test the optional before
    // the text.
    if (result == 0) co_return QString();
    // Undoes the shift by one: result 1 is the target at index 0.
    co_return targets.at(result - 1).id;
}

}  // namespace vorlane
