#pragma once

#include "ui/theme/Themed.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vorlane {

class KitButton;
class KitIconButton;
class KitText;
class KitTextArea;
class KitTextField;

// What one text-input dialog shows and how it answers. Every text is plain text.
struct KitTextInputSetup {
    enum class Look {
        // A small `textSecondary` label over a bare 16 px field, two text buttons 34 px apart;
        // a `surface` card with radius 15.
        plain,
        // A 20 px title with an optional close button, a ringed 49 px field (`surface` at 82 %,
        // radius 11, a blue 1.4 px focus border), an optional note, an outlined pill and a dark
        // pill with white text 10 px apart; a card glowing pale blue from its top right, radius 20,
        // raised.
        framed,
        // An 18 px bold title over the field (a kit text area when it has several lines), an
        // optional counter, outlined and filled buttons 8 px apart; a `surface` card with
        // radius 16.
        form,
    };
    // What the confirm button and Enter do with the field's text.
    enum class Accept {
        // Close with the text as it stands.
        asTyped,
        // Close with the trimmed text; a blank text does nothing and the dialog stays open.
        nonBlank,
    };
    // The objectNames of the parts, for screens and tests; empty ones stay unnamed.
    struct Keys {
        QString dialog, title, field, counter, close, cancel, confirm;
    };

    Look look = Look::form;
    // The card's size; a height of 0 fits the content at that width.
    QSize size{420, 0};
    QString title;
    QString hint;
    // The field's first text (cut to the limit, see keepsLongerText), the caret after it.
    QString text;
    // Shown below the field when not empty (framed), lines split at "\n".
    QString note;
    // A close button beside the title with this tooltip when not empty (framed).
    QString closeTip;
    QString cancelLabel = QStringLiteral("取消");
    QString confirmLabel = QStringLiteral("确定");
    // At most this many user-perceived characters (0: no limit).
    int maxCharacters = 0;
    // A first text past the limit shows whole instead of cut, its counter in the destructive red;
    // the limit holds from the first edit that brings the text within it. Confirming answers the
    // unedited text as it is, and does nothing while an edited text is still past the limit.
    bool keepsLongerText = false;
    // "n/limit" under the field.
    bool counter = false;
    // 1: a one-line field where Enter confirms; more: a text area that grows from minLines to
    // lines, where Enter starts a new line.
    int lines = 1;
    int minLines = 1;
    Accept accept = Accept::nonBlank;
    Keys keys;
};

// The text-input card of a setup. It closes its dialog route with `accepted` and keeps the
// answer for showKitTextInputDialog; "取消", the close button, a tap outside and Escape close it
// without one.
class KitTextInputDialog : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int accepted = 1;

    explicit KitTextInputDialog(KitTextInputSetup setup, QWidget* parent = nullptr);

    const KitTextInputSetup& setup() const { return m_setup; }
    QString text() const;
    // The field: one of the two is set, by the setup's lines.
    KitTextField* lineField() const { return m_line; }
    KitTextArea* area() const { return m_area; }
    QWidget* field() const;
    KitText* counter() const { return m_counter; }
    KitIconButton* closeButton() const { return m_close; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* confirmButton() const { return m_confirm; }
    // The answer once confirmed.
    const std::optional<QString>& answer() const { return *m_answer; }
    std::shared_ptr<const std::optional<QString>> sharedAnswer() const { return m_answer; }

    // Runs the Accept rule: closes with the answer, or does nothing.
    void confirm();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildField();
    void buildButtons();
    void textChanged();
    // Sets the character limit on the field (once, when a kept longer text allows it).
    void holdLimit();

    KitTextInputSetup m_setup;
    std::shared_ptr<std::optional<QString>> m_answer;
    KitTextField* m_line = nullptr;
    KitTextArea* m_area = nullptr;
    KitText* m_counter = nullptr;
    KitIconButton* m_close = nullptr;
    KitButton* m_cancel = nullptr;
    KitButton* m_confirm = nullptr;
    bool m_limitHeld = false;
};

// Shows the dialog of `setup` over the window of `context` (a modal barrier that a tap or Escape
// dismisses) and answers the confirmed text; nothing when cancelled, closed, dismissed or when
// the window went away.
QCoro::Task<std::optional<QString>> showKitTextInputDialog(QWidget* context,
                                                           KitTextInputSetup setup);

}  // namespace vorlane
