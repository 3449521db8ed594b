/*
 * Builds the small widgets of the projects page: a category tab, a conversation card and the body
 * shown without conversations. The constructors create the child widgets once, and the setters
 * afterwards only change what these show. A tab passes its selected state through one function
 * that sets the whole look, while a card keeps its own item and refills its title, pin and names
 * from it. The move button reads that stored item at the moment of the click, so a card can be
 * given another item without new connections.
 */
#include "features/projects/presentation/ProjectWorkspaceParts.h"

#include "core/text/Text.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/ElidedText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr qreal kTabRadius = 10;
constexpr qreal kCardRadius = 16;
constexpr int kMoveButton = 28;

}  // namespace

FilterTab::FilterTab(const QString& label, QWidget* parent)
    : KitButton(Variant::text, label, parent) {
    setFixedHeight(tabHeight);
    setPadding(tokens::space::m);
    setRadius(kTabRadius);
    setFont(tokens::font(13));
    setAccessibleName(label);
    // Sets the unselected look here, because setSelected(false) on a new tab returns early and
    // would leave it unstyled.
    applyLook();
}

void FilterTab::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    applyLook();
}

void FilterTab::applyLook() {
    const bool selected = m_selected;
    setFill(selected ? KitColor(&AppPalette::surfaceMuted) : KitColor());
    setBorder(selected ? KitColor(&AppPalette::border) : KitColor());
    setLabel(selected ? &AppPalette::textPrimary : &AppPalette::textMuted);
    // The other changes are visual only, so the state is also given as text for screen readers;
    // the empty string takes it away again.
    setAccessibleDescription(selected ? QStringLiteral("已选中") : QString());
}

SessionCard::SessionCard(QWidget* parent) : KitPressable(parent) {
    setRadius(kCardRadius);
    setFixedHeight(cardHeight);
    // Ignored lets the grid cell decide the width whatever the size hint says; the height stays at
    // cardHeight.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(tokens::space::xxs);
    top->addWidget(KitGlyph::asset(QStringLiteral("assets/images/original/agent_icon.png"), 18,
                                   &AppPalette::accent, this),
                   0, Qt::AlignVCenter);
    // The stretch takes the spare width and pushes the pin and the move button to the right edge.
    top->addStretch(1);
    m_pin = KitGlyph::asset(QStringLiteral("assets/images/original/pin.png"), 16,
                            &AppPalette::iconMuted, this);
    m_pin->setObjectName(QStringLiteral("project-session-pin"));
    // Hidden until setItem() finds a pinned item; a hidden widget takes no room in the row.
    m_pin->hide();
    top->addWidget(m_pin, 0, Qt::AlignVCenter);
    m_move = KitIconButton::glyph(projectglyph::folderInput, 18, kMoveButton, this);
    m_move->setRole(&AppPalette::iconMuted);
    m_move->setToolTip(text::toolTip(QStringLiteral("移动会话")));
    m_move->setAccessibleName(QStringLiteral("移动会话"));
    top->addWidget(m_move, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(tokens::space::s);

    m_title = new ElidedText(QString(), 13, 2, QFont::Normal, &AppPalette::textPrimary, this);
    m_title->setObjectName(QStringLiteral("project-session-title"));
    // A tap on the title is a tap on the card.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_title);
    column->addStretch(1);

    // Reads m_item when clicked, so the signal carries the item of the latest setItem().
    connect(m_move, &QAbstractButton::clicked, this, [this] { Q_EMIT moveRequested(m_item); });
}

void SessionCard::setItem(const ProjectSessionItem& item) {
    m_item = item;
    // Both object names contain the id, so they have to change with every new item.
    setObjectName(QStringLiteral("project-session-card-") + item.id);
    m_move->setObjectName(QStringLiteral("project-session-move-") + item.id);
    m_pin->setVisible(item.pinned);
    m_title->setText(item.title);
    setAccessibleName(item.title);
    // Nothing to open: the card takes no taps, its move button still does.
    setPressable(!item.conversationId.isEmpty());
}

void SessionCard::paintBackground(QPainter& painter, const KitControlState&) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius(), radius());
    // The palette is looked up at each paint, so no colour is stored in the card.
    painter.fillPath(shape, AppPalette::of(this).surfaceMuted);
}

// The icons and the title are child widgets that paint themselves, which leaves nothing to draw
// here.
void SessionCard::paintContent(QPainter&, const KitControlState&) {}

ProjectEmpty::ProjectEmpty(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end keep the picture and the text vertically centred.
    column->addStretch(1);
    column->addWidget(KitGlyph::asset(QStringLiteral("assets/images/original/download.png"), 72,
                                      &AppPalette::textMuted, this),
                      0, Qt::AlignHCenter);
    column->addSpacing(tokens::space::m);
    m_label = new KitText(QString(), 15, QFont::Normal, &AppPalette::textMuted, this);
    m_label->setObjectName(QStringLiteral("project-empty-text"));
    m_label->setAlignment(Qt::AlignCenter);
    column->addWidget(m_label);
    column->addStretch(1);
    // Gives the label a text from the start, the one for no open project.
    setHasProject(false);
}

void ProjectEmpty::setHasProject(bool hasProject) {
    m_label->setText(hasProject ? QStringLiteral("暂无记录") : QStringLiteral("请先选择项目"));
}

}  // namespace vorlane
