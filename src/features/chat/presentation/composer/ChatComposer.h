#pragma once

#include "core/async/SessionScope.h"
#include "core/files/FilePlatform.h"
#include "features/chat/domain/ChatAttachment.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vorlane {

class AnimatedValue;
class ChatController;
class ChatUploadStrip;
class ComposerFilePicker;
class ComposerIcon;
class InteractiveScale;
class KitText;
class VoiceInput;

// What the composer hands on: a question to send, a stop of the running answer, a recording to
// turn into text.
struct ChatComposerCallbacks {
    std::function<void(QString text, QList<ChatAttachment> attachments)> onSend;
    std::function<void()> onStop;
    std::function<QCoro::Task<QString>(QByteArray wavBytes)> onTranscribe;
};

// The controller's send, stop and transcription.
ChatComposerCallbacks chatComposerCallbacks(ChatController& controller);

// The composer's text input: 13 px text, line height 1.65, no border of its own; 1 to 5 lines,
// then it scrolls. Enter and numpad Enter without a modifier ask for a send and never insert a
// line break; Shift+Enter inserts one.
class ComposerInput : public Themed<QTextEdit> {
    Q_OBJECT

public:
    static constexpr int fontSize = 13;
    static constexpr qreal lineHeight = 1.65;
    static constexpr int maxLines = 5;

    explicit ComposerInput(QWidget* parent = nullptr);

    // The text as typed.
    QString text() const { return toPlainText(); }
    // The height that shows the text's lines, 1 to 5 of them.
    int preferredHeight() const;
    int visibleLines() const;
    static qreal lineBox() { return fontSize * lineHeight; }

Q_SIGNALS:
    void submitRequested();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void themeChanged() override;

private:
    void applyLineHeight();
    void syncColors();
    int lineCount() const;

    bool m_formatting = false;
};

// The input box at the bottom of the chat: pending attachments (ChatUploadStrip), the text
// input, and a row of the picture and file pickers, the voice controls (VoiceInput with the
// "voice_" files, refused while generating, its messages in the 3 s bar) and the send or stop
// button. It holds what is not sent yet and hands a question on through its callbacks; it is a
// view over `isGenerating` and the callbacks, which its owner updates in place, so typed text,
// pending files and focus survive every notification.
//
// The box is 104 to 190 px high, its border and shadow follow the input's focus over 160 ms;
// the widget adds shadowMargins() around it. At most 10 pictures are pending at a time.
class ChatComposer : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int minBoxHeight = 104;
    static constexpr int maxBoxHeight = 190;
    static constexpr int maxBoxWidth = 744;
    static constexpr int maxImages = 10;
    static constexpr int focusMs = 160;
    static constexpr qreal cornerRadius = 24;
    static constexpr int rowHeight = 32;
    static QMargins shadowMargins() { return {20, 16, 20, 24}; }
    static QMargins innerMargins() { return {14, 14, 14, 10}; }

    ChatComposer(bool isGenerating, ChatComposerCallbacks callbacks, QWidget* parent = nullptr);
    ~ChatComposer() override;

    // The owner's values, updated in place.
    void setGenerating(bool isGenerating);
    bool isGenerating() const { return m_generating; }
    void setCallbacks(ChatComposerCallbacks callbacks);
    // Keeps the generating state and the callbacks in line with the controller's.
    void follow(ChatController& controller);

    // The dialogs that pick files; the system's by default.
    void setFilePicker(std::shared_ptr<ComposerFilePicker> picker);
    // Where local files open; the system's by default.
    void setFilePlatform(std::shared_ptr<FilePlatform> platform);

    QString text() const;
    const QList<ChatAttachment>& attachments() const { return m_attachments; }
    int imageCount() const;
    // Something to send, and no answer running.
    bool canSend() const;
    bool isFocused() const { return m_focused; }
    // The focus look, 0 (border, blur 20) to 1 (strong border, blur 24).
    double focusLook() const;
    QRect boxRect() const;
    int boxHeight() const { return m_boxHeight; }

    ComposerInput* input() const { return m_input; }
    ChatUploadStrip* uploadStrip() const { return m_strip; }
    // The voice controls' row, and the recording flow behind them.
    QWidget* voiceControls() const { return m_voiceSlot; }
    VoiceInput& voice() const { return *m_voice; }

    // Sends the text as typed and the pending attachments, then empties the composer.
    void submit();
    // The picture and file dialogs; what they pick goes to addFiles.
    QCoro::Task<> pickImage();
    QCoro::Task<> pickFiles();
    // Reads each picked file into a pending attachment, skipping pictures beyond the tenth.
    void addFiles(const QStringList& paths);
    // Drops every pending attachment with this id.
    void removeAttachment(const QString& id);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // After every change of what the composer shows (text, attachments, state).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void relayout();
    void showPickMessage(const QString& text);
    void setTextFromVoice(const QString& text);
    void onFocusChanged(bool focused);
    const QImage& shadowImage(QSize box, qreal blur);

    bool m_generating;
    ChatComposerCallbacks m_callbacks;
    std::shared_ptr<ComposerFilePicker> m_picker;
    std::shared_ptr<FilePlatform> m_platform;
    QList<ChatAttachment> m_attachments;
    int m_attachmentSeed = 0;
    bool m_focused = false;
    int m_boxHeight = minBoxHeight;

    ChatUploadStrip* m_strip;
    ComposerInput* m_input;
    QWidget* m_row;
    ComposerIcon* m_pickImage;
    ComposerIcon* m_pickFiles;
    QWidget* m_voiceSlot;
    ComposerIcon* m_recordStart;
    KitText* m_recordDuration;
    ComposerIcon* m_recordCancel;
    ComposerIcon* m_recordConfirm;
    VoiceInput* m_voice;
    InteractiveScale* m_send;
    InteractiveScale* m_stop;
    AnimatedValue* m_focusLook;

    QImage m_shadow;
    QSize m_shadowBox;
    qreal m_shadowBlur = -1;
    qreal m_shadowRatio = 0;
    QMetaObject::Connection m_followed;
    SessionScope m_session;
};

}  // namespace vorlane
