/*
 * Supplies the building blocks of the account dialog: the section table, one-line labels, setting
 * rows and cards, and the sidebar with its tiles. One static table fixes the label, glyph, key and
 * order of the sections, and the sidebar builds its tiles from it in that order. A click on a tile
 * only reports the section through a callback; the highlight moves when the owner answers with
 * setSection(). Rows and their card share the drawing: the card paints the ground, dividers and
 * border, while a row clips its press overlays to the card's outline. Colours are looked up in the
 * palette at paint time or handed on as palette members.
 */
#include "features/profile/presentation/ProfileParts.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/theme/DesignTokens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorlane {

namespace {

// One section's fixed data. The label holds UTF-8 text and the key plain Latin-1, so the lookups
// below decode them differently.
struct SectionFacts {
    AccountSection section;
    const char* label;
    QChar glyph;
    const char* key;
};

// The order here is the order of the tiles in the sidebar. A section without an entry gets no
// tile, an empty label and key, and a null glyph.
const SectionFacts kSections[] = {
    {AccountSection::basic, "基础设置", accountglyph::settings, "basic"},
    {AccountSection::memory, "记忆管理", accountglyph::clock, "memory"},
    {AccountSection::security, "账户安全", accountglyph::lock, "security"},
    {AccountSection::updates, "更新检测", accountglyph::hardDriveDownload, "updates"},
};

// Linear search of the table; null for a section it does not hold, which the three lookups below
// turn into empty values.
const SectionFacts* factsOf(AccountSection section) {
    for (const SectionFacts& facts : kSections) {
        if (facts.section == section) return &facts;
    }
    return nullptr;
}

// The layout of a row of the dialog, as wide as it may be: 14 px in, the row's 20 px glyph and
// 14 px after it; the caller adds the rest.
QHBoxLayout* glyphRow(QWidget* row, QChar icon) {
    // The row takes the width it is offered, while its height is left to the fixed height its
    // constructor sets.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(0);
    layout->addWidget(new KitGlyph(icon, 20, &AppPalette::textPrimary, row));
    layout->addSpacing(14);
    return layout;
}

}  // namespace

QString sectionLabel(AccountSection section) {
    const SectionFacts* facts = factsOf(section);
    return facts ? QString::fromUtf8(facts->label) : QString();
}

QChar sectionGlyph(AccountSection section) {
    const SectionFacts* facts = factsOf(section);
    return facts ? facts->glyph : QChar();
}

QString sectionKey(AccountSection section) {
    const SectionFacts* facts = factsOf(section);
    return facts ? QString::fromLatin1(facts->key) : QString();
}

// Built from the table on the first call and kept for the life of the program, so the reference
// stays valid. AccountSidebar relies on this order to match tiles to sections by index.
const QList<AccountSection>& accountSections() {
    static const QList<AccountSection> all = [] {
        QList<AccountSection> out;
        for (const SectionFacts& facts : kSections) out.append(facts.section);
        return out;
    }();
    return all;
}

// ---- OneLineText ----

OneLineText::OneLineText(const QString& text, int pixelSize, QFont::Weight weight, Role role,
                         QWidget* parent)
    : KitText(text, pixelSize, weight, role, parent) {
    // Markup in a display name is not taken as rich text, in line with paintEvent(), which draws
    // the characters as they stand.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// Cuts the text to the present width with an ellipsis at the end. text() keeps the full string, so
// comparing or reading a name is not affected by how narrow the label is.
QString OneLineText::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// The extra pixel is slack over the measured advance, so that a label given its full hint has room
// for the whole text.
QSize OneLineText::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height()};
}

// A minimum width of zero lets a layout squeeze the label below its text; without it a long name
// would push the sidebar or row wider instead of being elided.
QSize OneLineText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

// Draws the text itself in place of the base class, since the elided string depends on the width
// at paint time and is never stored.
void OneLineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

// ---- AccountAvatar ----

KitAvatar* AccountAvatar::create(bool small, QWidget* parent) {
    auto* avatar = new KitAvatar(small ? smallSize : largeSize, parent);
    avatar->setGround(&AppPalette::surface);
    avatar->setRing(&AppPalette::border, 1);
    avatar->setFallbackAsset(fallbackAsset, small ? 19 : 38);
    return avatar;
}

void AccountAvatar::setSource(KitAvatar* avatar, const std::optional<QByteArray>& bytes,
                              const std::optional<QString>& url) {
    // Passed on even when there are no bytes, so the avatar is told that a picture is gone. Only
    // then is the address set, with a missing one becoming an empty string.
    avatar->setBytes(bytes);
    // With bytes the address keeps what it had: the bytes show over it.
    if (!bytes) avatar->setUrl(url.value_or(QString()));
}

// ---- ValueButton ----

KitButton* ValueButton::create(const QString& label, QWidget* parent) {
    auto* button = new KitButton(KitButton::Variant::outlined, label, parent);
    button->setFill(&AppPalette::surfaceMuted);
    button->setBorder(&AppPalette::border);
    button->setLabel(&AppPalette::textSecondary);
    button->setRadius(cornerRadius);
    button->setFont(tokens::font(13));
    button->setPadding(12);
    button->setFixedHeight(buttonHeight);
    button->setMinimumWidth(minWidth);
    // The Minimum policy treats the hinted width as a floor, so a longer label widens the button,
    // while the height stays fixed.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

// ---- SettingsRow ----

SettingsRow::SettingsRow(QChar icon, const QString& label, QWidget* trailing,
                         std::function<void()> onTap, QWidget* parent)
    : KitPressable(parent), m_trailing(trailing), m_onTap(std::move(onTap)) {
    setText(label);
    setFixedHeight(rowHeight);
    QHBoxLayout* row = glyphRow(this, icon);
    m_label = new KitText(label, 15, QFont::Normal, &AppPalette::textSecondary, this);
    // Lets presses over the text fall through to the row, which is the widget that handles the
    // click.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);
    if (m_trailing) row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    if (m_onTap) {
        // The callback is copied before it runs, so it stays alive even if it leads to this row,
        // and with it m_onTap, being destroyed.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (auto action = m_onTap) action();
        });
    } else {
        // Without a callback the row is just a holder for its label and trailing widget and does
        // not react to presses itself.
        setPressable(false);
    }
}

QString SettingsRow::label() const { return m_label->text(); }

QPainterPath SettingsRow::overlayShape() const {
    // The overlays keep to the card's rounded shape.
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    // The card's path is in card coordinates, so it is shifted by the row's position. The first
    // row sits at (1, 1), so the path moves by (-1, -1) and its top corners cut the row's. A
    // middle row keeps its straight edges, and a row with another parent keeps its full rectangle.
    if (auto* card = qobject_cast<SettingsCard*>(parentWidget()))
        shape = shape.intersected(card->shape().translated(-QPointF(pos())));
    return shape;
}

// Nothing to draw here: the glyph, label and trailing widget are child widgets that paint
// themselves.
void SettingsRow::paintContent(QPainter&, const KitControlState&) {}

// ---- SettingsCard ----

SettingsCard::SettingsCard(const QList<QWidget*>& children, QWidget* parent)
    : Themed<QWidget>(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // The one-pixel margin keeps the rows off the border, which the card paints beneath its
    // children.
    column->setContentsMargins(1, 1, 1, 1);
    // Room for the divider between two rows.
    column->setSpacing(1);
    for (QWidget* child : children) {
        column->addWidget(child);
        // Kept in top-to-bottom order, which paintEvent() needs to put dividers between
        // neighbours.
        m_rows.append(child);
    }
}

QPainterPath SettingsCard::shape() const {
    QPainterPath path;
    // The half-pixel inset centres a 1 px pen on whole pixels: at width 300 the edges lie at 0.5
    // and 299.5, so the stroke covers exactly the first and last pixel columns.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

void SettingsCard::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, p.surface);
    // Stops before the last row, so dividers appear only between rows and a card with one row or
    // none has none.
    for (int i = 0; i + 1 < m_rows.size(); ++i) {
        if (!m_rows[i]) continue;
        // bottom() is the last pixel inside the row, so one more lands in the layout's 1 px gap. A
        // row at y 1 with height 50 has its bottom at 50; the divider fills y 51 and the next row
        // starts at 52.
        const int y = m_rows[i]->geometry().bottom() + 1;
        painter.fillRect(QRectF(dividerStart, y, width() - dividerStart - 1, 1), p.divider);
    }
    painter.strokePath(path, QPen(p.border, 1));
}

QWidget* trailingChevron(QWidget* parent) {
    return new KitGlyph(accountglyph::chevronRight, 20, &AppPalette::textMuted, parent);
}

QWidget* trailingText(const QString& text, bool chevron, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The value and chevron are display only; a press on them reaches the row beneath.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new OneLineText(text, 13, QFont::Normal, &AppPalette::textSecondary, box);
    label->setObjectName(QStringLiteral("settings-row-value"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    if (chevron) row->addWidget(trailingChevron(box));
    return box;
}

// ---- AccountNavTile ----

AccountNavTile::AccountNavTile(QChar icon, const QString& label, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : KitPressable(parent),
      m_selected(selected),
      m_onTap(std::move(onTap)),
      m_selection(new AnimatedValue(selected ? 1.0 : 0.0, this)) {
    setText(label);
    setRadius(cornerRadius);
    setFixedHeight(tileHeight);
    QHBoxLayout* row = glyphRow(this, icon);
    auto* name = new OneLineText(label, 15, QFont::Normal, &AppPalette::textSecondary, this);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    row->addSpacing(8);
    row->addWidget(new KitGlyph(accountglyph::chevronRight, 20, &AppPalette::textMuted, this));
    // The animated value runs from 0 (plain) to 1 (selected), and both paint methods read it, so
    // every change has to trigger a repaint.
    connect(m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto action = m_onTap) action();
    });
}

void AccountNavTile::setSelected(bool selected) {
    // A repeated call with the same state leaves a running animation alone.
    if (selected == m_selected) return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    // A hidden tile, or one with animations turned off, jumps straight to the end state.
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        m_selection->setValue(target);
    } else {
        // The time shrinks with the distance left, so the speed stays constant. A tile turned back
        // at 0.25 needs only a quarter of selectMs to reach 0.
        m_selection->animateTo(target, selectMs * std::abs(target - m_selection->value()),
                               QEasingCurve::Linear);
    }
}

double AccountNavTile::selection() const { return m_selection->value(); }

QPainterPath AccountNavTile::tileShape() const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    return shape;
}

void AccountNavTile::paintBackground(QPainter& painter, const KitControlState&) {
    const double t = m_selection->value();
    if (t > 0) painter.fillPath(tileShape(), faded(AppPalette::of(this).surfaceMuted, t));
}

void AccountNavTile::paintContent(QPainter& painter, const KitControlState&) {
    // The ring over the overlays; the icon, label and chevron are children.
    const double t = m_selection->value();
    if (t > 0) painter.strokePath(tileShape(), QPen(faded(AppPalette::of(this).border, t), 1));
}

// ---- SignOutTextButton ----

KitButton* SignOutTextButton::create(const QString& text, QWidget* parent) {
    auto* button = new KitButton(KitButton::Variant::text, text, parent);
    button->setLabel(color());
    button->setFont(tokens::font(13));
    // Half of the 36 px height, which gives fully round ends.
    button->setRadius(18);
    button->setPadding(12);
    button->setFixedHeight(36);
    return button;
}

// ---- AccountSidebar ----

AccountSidebar::AccountSidebar(AccountSection section, const QString& displayName,
                               const std::optional<QByteArray>& avatarBytes,
                               const std::optional<QString>& avatarUrl,
                               std::function<void(AccountSection)> onSelect,
                               std::function<void()> onLogout, QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("profile-sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 28, 18, 24);
    column->setSpacing(0);
    m_avatar = AccountAvatar::create(false, this);
    AccountAvatar::setSource(m_avatar, avatarBytes, avatarUrl);
    m_avatar->setObjectName(QStringLiteral("profile-sidebar-avatar"));
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_name = new OneLineText(displayName, 15, QFont::Bold, &AppPalette::textPrimary, this);
    m_name->setObjectName(QStringLiteral("profile-sidebar-name"));
    m_name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(m_name);
    column->addSpacing(20);
    for (AccountSection s : accountSections()) {
        // The gap goes before every tile but the first, so none is left over after the last.
        if (!m_tiles.isEmpty()) column->addSpacing(8);
        auto select = onSelect;
        // Each tile captures its own copy of the callback and its section by value, since the loop
        // variables are gone by the time of a click.
        auto* tile = new AccountNavTile(
            sectionGlyph(s), sectionLabel(s), s == section,
            [select, s] {
                if (select) select(s);
            },
            this);
        tile->setObjectName(QStringLiteral("profile-nav-") + sectionKey(s));
        column->addWidget(tile);
        m_tiles.append(tile);
    }
    // Takes up the spare height and so holds the sign-out button at the bottom.
    column->addStretch(1);
    KitButton* logout = SignOutTextButton::create(QStringLiteral("退出登录"), this);
    logout->setObjectName(QStringLiteral("profile-sign-out"));
    connect(logout, &QAbstractButton::clicked, this, [onLogout] {
        if (onLogout) onLogout();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);
}

// Pairs tile i with entry i of accountSections(), the order the constructor added them in. A
// section outside the table deselects all tiles.
void AccountSidebar::setSection(AccountSection section) {
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(accountSections()[i] == section);
}

void AccountSidebar::setAccount(const QString& displayName,
                                const std::optional<QByteArray>& avatarBytes,
                                const std::optional<QString>& avatarUrl) {
    if (m_name->text() != displayName) m_name->setText(displayName);
    AccountAvatar::setSource(m_avatar, avatarBytes, avatarUrl);
}

AccountNavTile* AccountSidebar::tile(AccountSection section) const {
    // An unlisted section gives index -1, for which value() returns null instead of reading out of
    // range.
    return m_tiles.value(int(accountSections().indexOf(section)));
}

QString AccountSidebar::displayName() const { return m_name->text(); }

void AccountSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).panel);
}

}  // namespace vorlane
