#pragma once

#include "ui/kit/KitComposer.h"

namespace vorlane {

class AnimatedValue;
class KitButton;
class KitIconButton;
class KitSelect;
class KitTextArea;
class KitTextField;
class MusicSettingsPanel;
class VoiceInput;

// The music composer, a setup of the kit's composer: a rounded card with the title and prompt
// fields, or in lyrics mode the settings panel, over the toolbar (mode, settings, polish,
// counter, voice, send). Its height moves between the closed and the open panel's; inputs and
// panel cross-fade. Holds the mode, whether the panel is open and what the panel chose; the page
// runs what it asks for.
class MusicComposer : public KitComposer {
    Q_OBJECT

public:
    static constexpr int closedHeight = 151;
    static constexpr int openHeight = 472;
    static constexpr int lyricsLimit = 3000;
    static constexpr int simpleLimit = 500;

    explicit MusicComposer(QWidget* parent = nullptr);

    // The voice input the voice controls drive and show.
    void setVoice(VoiceInput* voice);

    bool lyricsMode() const { return m_lyricsMode; }
    bool settingsOpen() const { return m_settingsOpen; }
    int promptLimit() const { return m_lyricsMode ? lyricsLimit : simpleLimit; }
    MusicSettingsPanel* panel() const { return m_panel; }
    KitTextArea* prompt() const { return m_prompt; }
    KitTextField* titleField() const { return m_title; }
    // The height as drawn now (it moves between the two heights).
    int shownHeight() const;
    // Something to send, and no task of the page running.
    bool canSend(bool busy) const;

    // Choosing the current mode does nothing; otherwise the panel closes, a prompt too long for
    // simple mode is cut to its limit and the prompt takes the focus.
    void setMode(bool lyrics);
    // Opens (in lyrics mode only) or closes the settings panel.
    void setSettingsOpen(bool open);
    // The prompt becomes `text` cut to the mode's limit, with the caret at its end and the focus.
    void setPromptText(const QString& text);
    // After an accepted submission: no prompt, no title, the panel closed.
    void clearSubmitted();
    // Brings the toolbar in line: a spinner on the send button while `generating`, the send
    // picture active while something can be sent and `busy` is false.
    void sync(bool generating, bool busy, bool polishing);

Q_SIGNALS:
    // The prompt, the mode, the panel or a choice of it changed.
    void changed();
    // The shown height moved.
    void heightChanged();
    // Enter in the prompt or the send button.
    void submitRequested();
    void polishRequested();

protected:
    // The inputs or the panel fill the card above the toolbar.
    void layoutContent() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MusicComposer(KitTextArea* prompt, QWidget* parent);
    void buildToolbar();

    bool m_lyricsMode = false;
    bool m_settingsOpen = false;
    VoiceInput* m_voice = nullptr;
    AnimatedValue* m_height = nullptr;
    AnimatedValue* m_fade = nullptr;
    // What the toolbar showed at the last tab ordering: the mode, the recording, a send that
    // acts.
    int m_toolbarShape = -1;

    QWidget* m_inputs = nullptr;
    KitTextField* m_title = nullptr;
    KitTextArea* m_prompt = nullptr;
    MusicSettingsPanel* m_panel = nullptr;

    KitSelect* m_modeTrigger = nullptr;
    KitIconButton* m_settingsTrigger = nullptr;
    KitButton* m_polish = nullptr;
};

}  // namespace vorlane
