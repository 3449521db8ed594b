#pragma once

#include "core/async/SessionScope.h"
#include "core/files/FilePlatform.h"
#include "features/chat/domain/ChatAttachment.h"
#include "ui/kit/KitComposer.h"
#include "ui/kit/KitSpacedTextArea.h"

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vorlane {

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

// The input box at the bottom of the chat, a setup of the kit's composer: pending attachments
// (ChatUploadStrip) over the text, the picture and file pickers at the toolbar's left, the voice
// row (VoiceInput with the "voice_" files, refused while generating, its messages in the 3 s bar)
// and the send or stop button. It holds what is not sent yet and hands a question on through its
// callbacks; it is a view over `isGenerating` and the callbacks, which its owner updates in
// place, so typed text, pending files and focus survive every notification.
//
// The text: 13 px, line height 1.65, 1 to 5 lines, then it scrolls. The box is 104 to 190 px
// high, its border and shadow follow the input's focus over 160 ms; the widget adds
// shadowMargins() around it. At most 10 pictures are pending at a time.
class ChatComposer : public KitComposer {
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

    const QList<ChatAttachment>& attachments() const { return m_attachments; }
    int imageCount() const;
    // Something to send, and no answer running.
    bool canSend() const;
    // The focus look (focusLook()) goes from 0 (border, blur 20) to 1 (strong border, blur 24).

    KitSpacedTextArea* input() const { return m_input; }
    ChatUploadStrip* uploadStrip() const { return m_strip; }
    // The voice controls' row, and the recording flow behind them.
    QWidget* voiceControls() const { return voiceRow(); }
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

private:
    ChatComposer(bool isGenerating, ChatComposerCallbacks callbacks, KitSpacedTextArea* input,
                 QWidget* parent);
    void rebuild();
    void showPickMessage(const QString& text);

    bool m_generating;
    ChatComposerCallbacks m_callbacks;
    std::shared_ptr<ComposerFilePicker> m_picker;
    std::shared_ptr<FilePlatform> m_platform;
    QList<ChatAttachment> m_attachments;
    int m_attachmentSeed = 0;

    KitSpacedTextArea* m_input;
    ChatUploadStrip* m_strip;
    ComposerIcon* m_pickImage;
    ComposerIcon* m_pickFiles;
    VoiceInput* m_voice;
    InteractiveScale* m_stop;
    QMetaObject::Connection m_followed;
    SessionScope m_session;
};

}  // namespace vorlane
