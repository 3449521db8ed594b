/*
 * Builds the song extension form as a modal card, waits for it to close and turns its fields into
 * a request. The dialog function is a coroutine: it assembles the widgets, suspends while the
 * route is shown and reads the fields only after the confirm button's result comes back. The
 * conversion of raw field text is a separate function without widgets, so its rules hold whatever
 * the form looks like. The check box decides twice: whether the title and style fields show, and
 * whether their text enters the request.
 */
#include "features/music/presentation/MusicExtendDialog.h"

#include "core/text/Text.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

// The widest the card gets, and also its width when there is no window to measure.
constexpr int kDialogWidth = 440;

KitText* fieldLabel(const QString& text, QWidget* parent) {
    return new KitText(text, 13, QFont::Medium, &AppPalette::textSecondary, parent);
}

KitTextField* lineField(const QString& hint, const QString& key, QWidget* parent) {
    auto* field = new KitTextField(hint, false, parent);
    field->setObjectName(key);
    field->setFieldHeight(40);
    field->setRadius(10);
    field->setPadding(12);
    return field;
}

// Keeps only the digits of the field's text, so a paste of "3 秒0" leaves "30".
void keepDigits(KitTextField* field) {
    // The field is both sender and context, so the connection ends with it.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        QString digits;
        for (const QChar c : text)
            if (c >= u'0' && c <= u'9') digits.append(c);
        // setText below emits textChanged again; that nested call finds only digits and stops
        // here, which ends the recursion.
        if (digits == text) return;
        // Moves the caret back by the number of characters dropped: "3 秒0" with the caret at 4
        // loses two, so it lands at 2, after "30". Characters dropped behind the caret count too,
        // so the result can fall below zero and is clamped.
        const int cursor = field->cursorPosition() - int(text.size() - digits.size());
        field->setText(digits);
        field->setCursorPosition(std::clamp(cursor, 0, int(digits.size())));
    });
}

}  // namespace

MusicExtendRequest musicExtendRequest(bool keepOriginal, const QString& startSecond,
                                      const QString& description, const QString& title,
                                      const QString& style) {
    MusicExtendRequest r;
    r.defaultParamFlag = keepOriginal;
    // The description goes along in both cases; only title and style depend on the check box.
    r.prompt = text::trim(description);
    bool ok = false;
    // A number beyond 64 bits, such as "9223372036854775808", leaves `ok` false, so the request
    // carries no start second rather than a wrong one.
    const qint64 second = startSecond.toLongLong(&ok);
    if (!startSecond.isEmpty() && ok) r.continueAt = second;
    // Once the box is clear both are set even if the trimmed text is empty: an empty optional
    // means "parameters kept", an empty string means "field left blank".
    if (!keepOriginal) {
        r.title = text::trim(title);
        r.style = text::trim(style);
    }
    return r;
}

// `track` is taken by value because a coroutine outlives the call that started it; a reference
// could dangle after the suspension. `context` is a plain pointer and is not touched after the
// wait.
QCoro::Task<std::optional<MusicExtendRequest>> showMusicExtendDialog(QWidget* context,
                                                                     MusicTrackDto track) {
    auto* card = new KitCard;
    card->setRadius(18);
    card->setObjectName(QStringLiteral("music-extend-dialog"));
    const QWidget* window = context ? context->window() : nullptr;
    // Leaves 48 px of the window free in each direction. A window 400 wide gives a card of 352,
    // one 1000 wide the full 440, and one 280 wide the floor of 260 rather than 232.
    const int roomWide = window ? window->width() - 48 : kDialogWidth;
    const int roomHigh = window ? window->height() - 48 : 600;
    card->setFixedWidth(std::max(260, std::min(kDialogWidth, roomWide)));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(10);
    column->addWidget(new KitText(QStringLiteral("延长音乐"), 18, QFont::DemiBold,
                                  &AppPalette::textPrimary, form));
    column->addSpacing(4);

    auto* keepRow = new QHBoxLayout;
    keepRow->setContentsMargins(0, 0, 0, 0);
    keepRow->setSpacing(4);
    auto* keep = new KitCheckBox(form);
    keep->setObjectName(QStringLiteral("music-extend-keep"));
    keep->setChecked(true);
    keep->setAccessibleName(QStringLiteral("沿用原曲参数"));
    keepRow->addWidget(keep);
    keepRow->addWidget(new KitText(QStringLiteral("沿用原曲参数"), 14, QFont::Normal,
                                   &AppPalette::textPrimary, form));
    keepRow->addStretch(1);
    column->addLayout(keepRow);

    column->addWidget(fieldLabel(QStringLiteral("从第几秒开始延长"), form));
    auto* start =
        lineField(QStringLiteral("从第几秒开始延长"), QStringLiteral("music-extend-start"), form);
    start->setInputMethodHints(Qt::ImhDigitsOnly);
    keepDigits(start);
    column->addWidget(start);

    column->addWidget(fieldLabel(QStringLiteral("延长内容描述"), form));
    auto* prompt = new KitTextArea(3, form);
    prompt->setObjectName(QStringLiteral("music-extend-prompt"));
    prompt->setPlaceholderText(QStringLiteral("延长内容描述"));
    prompt->setRadius(10);
    column->addWidget(prompt);

    // Title and style share one host widget, so a single visibility change takes both fields and
    // their labels out of the layout.
    auto* own = new QWidget(form);
    auto* ownColumn = new QVBoxLayout(own);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(10);
    ownColumn->addWidget(fieldLabel(QStringLiteral("歌曲标题"), own));
    auto* title = lineField(QStringLiteral("歌曲标题"), QStringLiteral("music-extend-title"), own);
    // Prefilled even while hidden, so clearing the check box shows the track's title at once.
    title->setText(track.title);
    ownColumn->addWidget(title);
    ownColumn->addWidget(fieldLabel(QStringLiteral("音乐风格"), own));
    auto* style = lineField(QStringLiteral("音乐风格"), QStringLiteral("music-extend-style"), own);
    ownColumn->addWidget(style);
    // Must agree with the check box's ticked start: the toggled handler runs only on a change, not
    // for the first state.
    own->setVisible(false);
    column->addWidget(own);

    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new KitButton(KitButton::Variant::outlined, QStringLiteral("取消"), form);
    cancel->setObjectName(QStringLiteral("music-extend-cancel"));
    cancel->setRadius(19);
    cancel->setMinimumSize(90, 38);
    auto* confirm = new KitButton(KitButton::Variant::filled, QStringLiteral("开始延长"), form);
    confirm->setObjectName(QStringLiteral("music-extend-confirm"));
    confirm->setRadius(19);
    confirm->setMinimumSize(104, 38);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    auto* scroll = new SmoothSingleChildScrollView(form);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    const int maxHeight = std::max(200, roomHigh);
    // The scroll area is as high as the form wants, up to the room in the window; beyond that the
    // form scrolls. It captures by value because the toggled handler keeps its own copy.
    const auto fit = [form, scroll, card, maxHeight] {
        scroll->setFixedHeight(std::min(form->sizeHint().height(), maxHeight));
        card->adjustSize();
    };
    fit();
    // Visibility changes first, since the form's size hint leaves out hidden widgets and `fit`
    // measures it.
    QObject::connect(keep, &QAbstractButton::toggled, own, [own, fit](bool kept) {
        own->setVisible(!kept);
        fit();
    });
    // The buttons only close the route with a number, 0 for cancel and 1 for confirm; the fields
    // are read in one place, after the wait.
    QObject::connect(cancel, &QAbstractButton::clicked, card,
                     [card] { closeDialogRoute(card, 0); });
    QObject::connect(confirm, &QAbstractButton::clicked, card,
                     [card] { closeDialogRoute(card, 1); });

    // The card may be destroyed during the wait; the guarded pointer then turns null, and the
    // field pointers, which belong to the card, must not be used.
    const QPointer<QWidget> alive(card);
    const int result = co_await showDialogRoute(context, card);
    // The card goes once control is back in the event loop: read it now.
    if (result != 1 || !alive) co_return std::nullopt;
    co_return musicExtendRequest(keep->isChecked(), start->text(), prompt->toPlainText(),
                                 title->text(), style->text());
}

}  // namespace vorlane
