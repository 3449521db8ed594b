#pragma once

#include "core/async/Spawn.h"
#include "ui/kit/KitCard.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/SendFace.h"

#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAbstractScrollArea;
class QHBoxLayout;
class QSpacerItem;

namespace vorlane {

class AnimatedValue;
class InteractiveScale;
class KitText;

// How a composer's box looks.
struct KitComposerBoxLook {
    enum class Fill {
        // The palette's surface.
        surface,
        // The surface at 40 % laid over the background, as one colour.
        glass,
        // The same, painted as the background and then the surface at 40 % over it.
        glassLayers,
        // As a plain KitCard paints itself: the surface to the edge, the border half a pixel in
        // (it does not follow the focus), its ring shadow (setShadow).
        card,
    };
    qreal radius = 24;
    Fill fill = Fill::glass;
    // The border turns `borderStrong` while the text has the focus, over focusMs.
    bool borderFollowsFocus = false;
    int focusMs = 160;
    // A soft shadow under the box; no blur, no shadow. Its blur grows to focusedShadowBlur with
    // the focus look.
    qreal shadowBlur = 0;
    qreal focusedShadowBlur = 0;
    QPointF shadowOffset{0, 4};
    qreal shadowSpread = 1;
    QColor shadowColor = QColor(0, 0, 0, 0x0A);
    // Room around the box inside the widget (where the shadow shows).
    QMargins margins;
    // The widget's contents are cut to the rounded box.
    bool clipsContents = false;
};

// A composer's box: a KitCard filled and bordered as its look says; the border follows the
// composer's focus look (0 to 1).
class KitComposerBox : public KitCard {
    Q_OBJECT

public:
    explicit KitComposerBox(KitComposerBoxLook look, QWidget* parent = nullptr);

    const KitComposerBoxLook& look() const { return m_look; }
    void setFocusLook(double look);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    KitComposerBoxLook m_look;
    double m_focusLook = 0;
};

// The voice controls of a composer: the start button while idle; the recording time, a cancel
// and a confirm button while recording. It shows the state it is given (the owner runs the
// recording): the start button's tooltip is "正在识别" and it is unusable while transcribing, or
// while the owner refuses a start; cancel and confirm stay usable. The gaps between the
// recording controls take room only while they show; `trailing` stands after the row always.
class KitComposerVoiceRow : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        QAbstractButton* start = nullptr;
        KitText* duration = nullptr;
        QAbstractButton* cancel = nullptr;
        QAbstractButton* confirm = nullptr;
    };
    struct Gaps {
        int durationToCancel = 12;
        int cancelToConfirm = 12;
        int trailing = 0;
        bool operator==(const Gaps&) const = default;
    };
    struct State {
        bool recording = false;
        bool transcribing = false;
        // The owner lets a recording start (not while a reply runs, for example).
        bool startAllowed = true;
        // The recording time, "MM:SS".
        QString duration = QStringLiteral("00:00");
        bool operator==(const State&) const = default;
    };
    // Makes a button usable or not; setEnabled by default.
    using Enabler = std::function<void(QAbstractButton*, bool usable)>;

    KitComposerVoiceRow(Parts parts, Gaps gaps, QWidget* parent = nullptr);

    void setGaps(Gaps gaps);
    const Gaps& gaps() const { return m_gaps; }
    void setEnabler(Enabler enabler);
    void setState(const State& state);
    const State& state() const { return m_state; }

    // Runs a voice input's start, cancel and confirm (each a task) on the row's requests;
    // `voice()` gives the input, or null while there is none.
    template <class GetVoice>
    void drive(GetVoice voice) {
        connect(this, &KitComposerVoiceRow::startRequested, this, [voice] {
            if (auto* v = voice()) spawn(v->startVoice());
        });
        connect(this, &KitComposerVoiceRow::cancelRequested, this, [voice] {
            if (auto* v = voice()) spawn(v->cancelVoice());
        });
        connect(this, &KitComposerVoiceRow::confirmRequested, this, [voice] {
            if (auto* v = voice()) spawn(v->confirmVoice());
        });
    }

    QAbstractButton* startButton() const { return m_parts.start; }
    KitText* durationLabel() const { return m_parts.duration; }
    QAbstractButton* cancelButton() const { return m_parts.cancel; }
    QAbstractButton* confirmButton() const { return m_parts.confirm; }

Q_SIGNALS:
    void startRequested();
    void cancelRequested();
    void confirmRequested();

private:
    void sync();

    Parts m_parts;
    Gaps m_gaps;
    State m_state;
    Enabler m_enabler;
    QHBoxLayout* m_row;
    QSpacerItem* m_beforeCancel;
    QSpacerItem* m_beforeConfirm;
};

// The input box of a composer: a box (KitComposerBox), a slot above the text (pending files,
// reference tiles), a bare text area, and a toolbar row: a left slot, a flexible space, a right
// slot (a counter, for example), the voice row, the send button and an end slot after it.
//
// The text area is a KitTextArea or a KitSpacedTextArea. Enter and numpad Enter in it, pressed
// with none of `enterBlockers` held (key repeat included), ask for a send and never break the
// line; the other combinations reach the field (Shift+Enter breaks the line). The send button is
// an InteractiveScale over the shared SendFace; it asks for a send only while it acts.
// The counter (when set) counts the text's user-perceived characters against a limit.
//
// By default the contents stand in a column inside the box's inner margins: the top slot (while
// shown) and topGap, the text, textGap, the toolbar row of toolbarHeight at the bottom; the box
// follows the text's height between minBoxHeight and maxBoxHeight (the widget adds the box's
// margins). A composer whose Part places its contents otherwise overrides layoutContent().
class KitComposer : public Themed<QWidget> {
    Q_OBJECT

public:
    struct Setup {
        KitComposerBoxLook box;
        QMargins inner{14, 14, 14, 10};
        int topGap = 10;
        int textGap = 8;
        int toolbarHeight = 32;
        // 0: the owner sizes the widget.
        int minBoxHeight = 0;
        int maxBoxHeight = 0;
        QString sendTooltip = QStringLiteral("发送");
        Qt::KeyboardModifiers enterBlockers = Qt::KeyboardModifiers(Qt::KeyboardModifierMask) &
                                              ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    };

    // Takes `textArea` as its child.
    KitComposer(Setup setup, QAbstractScrollArea* textArea, QWidget* parent = nullptr);
    ~KitComposer() override;

    const Setup& setup() const { return m_setup; }
    KitComposerBox* box() const { return m_box; }
    QAbstractScrollArea* textArea() const { return m_text; }
    QString text() const;
    // Replaces the text, puts the caret at its end and gives the text the focus.
    void setTextAtEnd(const QString& text);

    // The slot above the text; null for none. It shows while it is not hidden.
    void setTopSlot(QWidget* widget);
    QWidget* topSlot() const { return m_top; }
    QWidget* toolbar() const { return m_toolbar; }
    QHBoxLayout* leftSlot() const { return m_left; }
    QHBoxLayout* rightSlot() const { return m_right; }
    QHBoxLayout* endSlot() const { return m_end; }

    // Adds the voice row (its parts become the row's children) before the send button.
    KitComposerVoiceRow* addVoiceRow(KitComposerVoiceRow::Parts parts,
                                     KitComposerVoiceRow::Gaps gaps);
    KitComposerVoiceRow* voiceRow() const { return m_voice; }

    // A counter of the text's characters, "12/500"; 0 removes it. With `holds`, a KitTextArea
    // also keeps its text within the limit.
    void setCounterLimit(int limit, bool holds = true);
    KitText* counter() const { return m_counter; }
    int counterLimit() const { return m_limit; }

    InteractiveScale* sendButton() const { return m_send; }
    SendFace* sendFace() const { return m_sendFace; }
    // The face's look, and whether a press asks for a send.
    void setSendState(SendFace::Look look, bool acts);
    bool sendActs() const;

    // Enter in the text asks for a send (on by default).
    void setEnterSends(bool sends) { m_enterSends = sends; }

    // The text has the focus; the focus look goes 0 to 1 with it (at once while hidden or
    // without animations).
    bool isFocused() const { return m_focused; }
    double focusLook() const;

    QRect boxRect() const;
    int boxHeight() const { return m_boxHeight; }
    // Lays the contents out again (after the owner changed what shows) and puts the controls
    // in reading order for Tab: the top slot's (by rows, each left to right), the others
    // outside the toolbar, the text, then the toolbar's (left to right).
    void relayout();

Q_SIGNALS:
    // Enter in the text, or a press on the send button while it acts.
    void sendRequested();
    void focusChanged(bool focused);
    // The text changed (after a KitTextArea held its limit).
    void textChanged();

protected:
    // Places the box, the top slot, the text and the toolbar; by default the column above.
    virtual void layoutContent();
    // The text's height for the column: its lines.
    int textHeight() const;
    void setBoxHeight(int height);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFocusChanged(bool focused);
    void onTextChanged();
    void orderTabs();
    void syncCounter();
    const QImage& shadowImage(QSize box, qreal blur);

    Setup m_setup;
    KitComposerBox* m_box;
    QAbstractScrollArea* m_text;
    QPointer<QWidget> m_top;
    QWidget* m_toolbar;
    QHBoxLayout* m_left;
    QHBoxLayout* m_right;
    QHBoxLayout* m_end;
    QHBoxLayout* m_voiceSlot;
    KitComposerVoiceRow* m_voice = nullptr;
    KitText* m_counter = nullptr;
    int m_limit = 0;
    SendFace* m_sendFace;
    InteractiveScale* m_send;
    AnimatedValue* m_focusLook;
    bool m_focused = false;
    bool m_enterSends = true;
    int m_boxHeight = 0;

    QImage m_shadow;
    QSize m_shadowBox;
    qreal m_shadowBlur = -1;
    qreal m_shadowRatio = 0;
};

}  // namespace vorlane
