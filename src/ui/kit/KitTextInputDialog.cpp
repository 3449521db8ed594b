/*
 * Builds a card that asks for one text and returns that text to a coroutine awaiting the dialog's
 * end. showKitTextInputDialog() makes the card, takes hold of its shared answer and waits for the
 * route; confirm() stores the answer and closes the route as accepted, while the other buttons
 * close it with 0. The input is either a KitTextField or a KitTextArea, and field() and text()
 * hide which from the rest. Each edit passes through textChanged(), which updates the counter and
 * starts the character limit once a longer first text has been shortened enough.
 */
#include "ui/kit/KitTextInputDialog.h"

#include "core/text/Text.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane {

namespace {

using Look = KitTextInputSetup::Look;

// The numbers of one look.
struct LookMetrics {
    qreal radius;
    QMargins margins;
    int titleSize;
    QFont::Weight titleWeight;
    KitText::Role titleRole;
    int titleGap;   // title to field
    int buttonGap;  // between the two buttons
};

// The form look leaves the switch and takes the values at the end, so every path returns metrics.
LookMetrics metricsOf(Look look) {
    switch (look) {
        case Look::plain:
            return {15,
                    {24, 20, 24, 12},
                    tokens::type::field,
                    QFont::Normal,
                    &AppPalette::textSecondary,
                    14,
                    34};
        case Look::framed:
            return {20,
                    {21, 19, 18, 18},
                    tokens::type::title,
                    QFont::DemiBold,
                    &AppPalette::textPrimary,
                    12,
                    10};
        case Look::form:
            break;
    }
    return {16, {24, 22, 24, 20}, 18, QFont::Bold, &AppPalette::textPrimary, 16, 8};
}

// fromRgba() reads the alpha from the top byte, so FF makes these opaque; paintEvent() lowers the
// glow's opacity itself.
const QColor kGlow = QColor::fromRgba(0xFFB8D9FF);
const QColor kFramedFocus = QColor::fromRgba(0xFF3B82F6);
const QColor kNoteColor = QColor::fromRgba(0xFF949494);

// Lines of 13 px text with a line height of 1.45, in a colour that stays with either theme.
class TextInputNote : public QWidget {
public:
    // The text breaks only at its newlines; a line wider than the note is not wrapped. The height
    // is fixed from the number of lines: two take 2 * 18.85 = 37.7, rounded up to 38 px.
    TextInputNote(const QString& text, QWidget* parent)
        : QWidget(parent), m_lines(text.split(u'\n')) {
        setFont(tokens::font(13));
        setFixedHeight(int(std::ceil(lineHeight() * m_lines.size())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kNoteColor);
        painter.setFont(font());
        const QFontMetricsF fm(font());
        // For a font 15 px high with an ascent of 12, the first baseline lies at (18.85 - 15) / 2
        // + 12 = 13.925 and each next one 18.85 lower.
        qreal y = 0;
        for (const QString& line : m_lines) {
            // The extra leading is split above and below the glyphs.
            painter.drawText(QPointF(0, y + (lineHeight() - fm.height()) / 2 + fm.ascent()), line);
            y += lineHeight();
        }
    }

private:
    static qreal lineHeight() { return 13 * 1.45; }

    QStringList m_lines;
};

// An empty key leaves the object name as it is, and a null widget is passed over.
void setKey(QWidget* widget, const QString& key) {
    if (widget && !key.isEmpty()) widget->setObjectName(key);
}

}  // namespace

// The answer sits in shared storage, so the waiting coroutine can read it whether or not the card
// still exists.
KitTextInputDialog::KitTextInputDialog(KitTextInputSetup setup, QWidget* parent)
    : Themed<QWidget>(parent),
      m_setup(std::move(setup)),
      m_answer(std::make_shared<std::optional<QString>>()) {
    setKey(this, m_setup.keys.dialog);
    // The corners outside the rounded card must show what lies behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    const LookMetrics m = metricsOf(m_setup.look);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.margins);
    column->setSpacing(0);

    // The field is made first: it comes first in the Tab order and takes the focus when the
    // dialog opens.
    buildField();
    auto* title = new KitText(m_setup.title, m.titleSize, m.titleWeight, m.titleRole, this);
    setKey(title, m_setup.keys.title);
    // Only a framed card with a close tip gets a close button; the tip also serves as the button's
    // accessible name.
    if (m_setup.look == Look::framed && !m_setup.closeTip.isEmpty()) {
        auto* head = new QHBoxLayout;
        head->setSpacing(tokens::space::xs);
        m_close =
            new KitIconButton(QStringLiteral("assets/images/original/close.png"), 24, 32, this);
        setKey(m_close, m_setup.keys.close);
        m_close->setRole(&AppPalette::textSecondary);
        m_close->setToolTip(text::toolTip(m_setup.closeTip));
        m_close->setAccessibleName(m_setup.closeTip);
        head->addWidget(title, 1);
        head->addWidget(m_close);
        column->addLayout(head);
        connect(m_close, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
    } else {
        column->addWidget(title);
    }
    column->addSpacing(m.titleGap);
    column->addWidget(field());
    if (m_setup.counter) {
        column->addSpacing(6);
        m_counter = new KitText(QString(), tokens::type::caption, QFont::Normal,
                                &AppPalette::textMuted, this);
        setKey(m_counter, m_setup.keys.counter);
        m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(m_counter);
    }
    if (!m_setup.note.isEmpty()) {
        column->addSpacing(tokens::space::l);
        column->addWidget(new TextInputNote(m_setup.note, this));
    }
    // In a card of fixed height the stretch takes the spare room and pushes the buttons to the
    // bottom. Without one there is no spare room to take, so a fixed gap separates them from the
    // input.
    if (m_setup.size.height() > 0)
        column->addStretch(1);
    else
        column->addSpacing(tokens::space::l);
    // Made after the field, the buttons follow it in the Tab order.
    buildButtons();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.buttonGap);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(m_confirm, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });
    // The first text was set before the change signal was connected and before the counter
    // existed, so the counter gets its first value here.
    textChanged();

    // Without a height the card takes its column's: a growing text area makes it taller.
    if (m_setup.size.height() > 0)
        setFixedSize(m_setup.size);
    else
        setFixedWidth(m_setup.size.width());
}

void KitTextInputDialog::buildField() {
    const int limit = m_setup.maxCharacters;
    // A longer first text is cut to the limit unless the setup keeps it whole.
    const bool keepsWhole =
        limit > 0 && m_setup.keepsLongerText && characterCount(m_setup.text) > limit;
    // With a limit of 10, a first text of 12 characters is cut to 10, or stays at 12 when the
    // setup keeps longer text.
    const QString first =
        limit > 0 && !keepsWhole ? firstCharacters(m_setup.text, limit) : m_setup.text;
    if (m_setup.lines > 1) {
        m_area = new KitTextArea(m_setup.lines, this);
        m_area->setPlaceholderText(m_setup.hint);
        m_area->setRadius(12);
        m_area->setMinLines(m_setup.minLines);
        m_area->setPlainText(first);
        // setPlainText() leaves the caret at the start; typing should go on after the first text.
        m_area->moveCursor(QTextCursor::End);
        connect(m_area, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
    } else {
        // The form look uses the ringed field's own defaults and so needs no branch below.
        const bool plain = m_setup.look == Look::plain;
        m_line =
            new KitTextField(plain ? KitTextField::Variant::bare : KitTextField::Variant::ringed,
                             m_setup.hint, false, this);
        if (plain) {
            m_line->setTextSize(16);
            m_line->setFieldHeight(32);
        } else if (m_setup.look == Look::framed) {
            m_line->setTextSize(15);
            m_line->setFieldHeight(49);
            m_line->setRadius(11);
            // Below full opacity, the fill lets the card's glow show through.
            m_line->setFill(&AppPalette::surface, 0.82);
            m_line->setFocusBorder(kFramedFocus, 1.4);
            m_line->setShowsOverlays(false);
        }
        m_line->setText(first);
        m_line->deselect();
        m_line->setCursorPosition(int(m_line->text().size()));
        connect(m_line, &QLineEdit::textChanged, this, [this] { textChanged(); });
        connect(m_line, &QLineEdit::returnPressed, this, [this] { confirm(); });
    }
    setKey(field(), m_setup.keys.field);
    // Starting the limit now would cut a text that is to stay whole. textChanged() starts it
    // later, when the text has come down to the limit.
    if (!keepsWhole) holdLimit();
}

// textChanged() calls this on each edit within the limit, but the limit is set up only once. The
// flag is raised first because a cut made during the setup would signal a change and lead back
// here.
void KitTextInputDialog::holdLimit() {
    const int limit = m_setup.maxCharacters;
    if (m_limitHeld || limit <= 0) return;
    m_limitHeld = true;
    if (m_area)
        m_area->setMaxCharacters(limit);
    else
        limitCharacters(m_line, limit);
}

void KitTextInputDialog::buildButtons() {
    switch (m_setup.look) {
        case Look::plain:
            m_cancel = new KitButton(KitButton::Variant::text, m_setup.cancelLabel, this);
            m_confirm = new KitButton(KitButton::Variant::text, m_setup.confirmLabel, this);
            for (KitButton* b : {m_cancel, m_confirm}) b->setPadding(tokens::space::m);
            break;
        case Look::framed: {
            m_cancel = new KitButton(KitButton::Variant::outlined, m_setup.cancelLabel, this);
            m_confirm = new KitButton(KitButton::Variant::filled, m_setup.confirmLabel, this);
            const auto pill = [](KitButton* b, QSize least) {
                b->setMinimumWidth(least.width());
                b->setFixedHeight(least.height());
                // Half the height as radius makes the ends fully round: 19 for the 38 px cancel
                // button, 20 for the 40 px confirm button.
                b->setRadius(least.height() / 2.0);
                b->setPadding(tokens::space::xl);
            };
            pill(m_cancel, {89, 38});
            pill(m_confirm, {93, 40});
            // The accent pill: dark with white text on a light card, light on a dark card.
            m_confirm->setFill(&AppPalette::accent);
            m_confirm->setLabel(&AppPalette::surface);
            m_confirm->setBorder(&AppPalette::border);
            // The outlined pill is filled, so the card's glow stays behind it.
            m_cancel->setFill(&AppPalette::surface);
            break;
        }
        case Look::form:
            m_cancel = new KitButton(KitButton::Variant::outlined, m_setup.cancelLabel, this);
            m_confirm = new KitButton(KitButton::Variant::filled, m_setup.confirmLabel, this);
            // Minimum sizes only: a longer label can still widen these buttons.
            for (KitButton* b : {m_cancel, m_confirm}) {
                b->setRadius(18);
                b->setMinimumSize(84, 36);
            }
            break;
    }
    setKey(m_cancel, m_setup.keys.cancel);
    setKey(m_confirm, m_setup.keys.confirm);
}

QWidget* KitTextInputDialog::field() const {
    if (m_line) return m_line;
    return m_area;
}

// buildField() must have run: without a line field, the area is read without a check.
QString KitTextInputDialog::text() const { return m_line ? m_line->text() : m_area->toPlainText(); }

void KitTextInputDialog::textChanged() {
    const int limit = m_setup.maxCharacters;
    const int count = characterCount(text());
    // A kept text of 12 with a limit of 10 can still be edited freely at 11, shown as "11/10" in
    // the destructive colour. The edit that brings it to 10 starts the limit, and from then on it
    // cannot grow past 10 again.
    if (limit > 0 && count <= limit) holdLimit();
    if (!m_counter) return;
    m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(limit));
    if (limit > 0 && count > limit)
        m_counter->setFixedColor(KitButton::destructiveColor());
    else
        m_counter->setRole(&AppPalette::textMuted);
}

void KitTextInputDialog::confirm() {
    QString answer = text();
    // Only a kept longer text can be past the limit: answered unedited, refused once edited.
    const int limit = m_setup.maxCharacters;
    // With a limit of 10, a first text of 12 characters is accepted untouched, but shortened to 11
    // it is refused: the dialog stays open and the field gets the focus back.
    if (limit > 0 && answer != m_setup.text && characterCount(answer) > limit) {
        field()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Under nonBlank the answer loses its outer spaces, so " a " is answered as "a", and a text of
    // spaces alone leaves the dialog open. Otherwise the text is answered as typed.
    if (m_setup.accept == KitTextInputSetup::Accept::nonBlank) {
        answer = answer.trimmed();
        if (answer.isEmpty()) return;
    }
    const DialogRoute* route = DialogRoute::of(this);
    // Once the route is closing, a further Enter or click must not replace the answer. A card
    // outside any route passes this check.
    if (route && route->isClosing()) return;
    *m_answer = answer;
    // The answer is stored before the close, since the awaiting coroutine reads it when the route
    // ends as accepted.
    closeDialogRoute(this, accepted);
}

void KitTextInputDialog::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    const qreal radius = metricsOf(m_setup.look).radius;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // The plain and form looks are a flat surface; only the framed one goes on to the glow.
    if (m_setup.look != Look::framed) {
        painter.fillPath(shape, p.surface);
        return;
    }
    // White (the dark theme's `surface` there) glowing pale blue from the top right.
    const bool dark = AppThemeState::instance().isDark();
    painter.fillPath(shape, dark ? p.surface : QColor(Qt::white));
    // The glow reaches nine tenths of the card's width: on a card 400 px wide it has faded out 360
    // px from the top right corner.
    QRadialGradient glow(r.topRight(), r.width() * 0.9);
    glow.setColorAt(0, faded(kGlow, dark ? 0.22 : 0.85));
    glow.setColorAt(1, faded(kGlow, 0));
    painter.fillPath(shape, glow);
}

QCoro::Task<std::optional<QString>> showKitTextInputDialog(QWidget* context,
                                                           KitTextInputSetup setup) {
    // Without a context no card is made, and the caller gets the same empty result as from a
    // cancel.
    if (!context) co_return std::nullopt;
    // The look is copied out because the setup is moved into the card on the next line and is
    // still needed for the style after that.
    const Look look = setup.look;
    auto* card = new KitTextInputDialog(std::move(setup));
    // Taken before the wait, so nothing after it has to touch the card.
    const std::shared_ptr<const std::optional<QString>> answer = card->sharedAnswer();
    DialogRouteStyle style;
    // The route gets the same radius that the card paints itself with, so the two outlines agree.
    style.radius = metricsOf(look).radius;
    if (look == Look::framed) {
        // Raised higher than the other cards.
        style.shadowColor = QColor::fromRgba(0x2E000000);
        style.shadowOffset = QPointF(0, 6);
        style.shadowBlur = 20;
    }
    const int closed = co_await showDialogRoute(context, card, style);
    // An empty optional means that the dialog was not confirmed. A confirmed empty text is
    // different: it comes back as an optional holding an empty string.
    if (closed != KitTextInputDialog::accepted) co_return std::nullopt;
    co_return *answer;
}

}  // namespace vorlane
