#pragma once

#include "features/ppt/domain/PptMode.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "ui/kit/KitComposer.h"

#include <QStringList>

namespace vorlane {

class AnimatedValue;
class KitIconButton;
class KitMenu;
class KitSelect;
class KitTextArea;
class KitWrapLayout;
class PptController;
class VoiceInput;

// The slides composer, a setup of the kit's composer: a rounded card with a soft ring shadow
// holding the picked documents as chips (the top slot), the prompt and the toolbar (mode,
// upload, settings, counter, voice, send), or the settings panel over the toolbar while it is
// open; its height moves between the two in 160 ms. Holds the documents, the mode and whether
// the panel is open; the page runs what it asks for.
class PptComposer : public KitComposer {
    Q_OBJECT

public:
    static constexpr int maxFiles = 5;
    static constexpr int promptLimit = 1000;
    static constexpr int closedHeight = 105;
    static constexpr int openHeight = 609;
    static constexpr int heightMs = 160;
    // Room the shadow takes around the card: beside it and below it.
    static constexpr int shadowSide = 7;
    static constexpr int shadowBelow = 10;

    PptComposer(PptController* controller, PptSettings* settings, PptSettingsPanel::Actions actions,
                QWidget* parent = nullptr);

    // The voice input the voice controls drive and show.
    void setVoice(VoiceInput* voice);

    PptMode mode() const { return m_mode; }
    QStringList files() const { return m_files; }
    bool settingsOpen() const { return m_settingsOpen; }
    PptSettingsPanel* settingsPanel() const { return m_panel; }
    KitTextArea* prompt() const { return m_prompt; }
    KitMenu* modeMenu() const;
    void openModeMenu();
    // The picked documents become the first maxFiles of `paths`.
    void setFiles(const QStringList& paths);
    void setSettingsOpen(bool open);
    // The prompt becomes `text` cut to the limit, with the caret at its end and the focus.
    void setPromptText(const QString& text);
    // The height for a card `width` wide, the shadow's room included.
    int wantedHeight(int width) const;
    // Brings the toolbar in line; upload, settings and send rest while a run goes on.
    void sync(bool running);

Q_SIGNALS:
    // The prompt, the mode, the documents or the panel changed.
    void changed();
    // The shown height moved.
    void heightChanged();
    // Enter in the prompt or the send button.
    void submitRequested();
    void pickRequested();

protected:
    void layoutContent() override;
    bool event(QEvent* event) override;

private:
    PptComposer(PptController* controller, PptSettings* settings, PptSettingsPanel::Actions actions,
                KitTextArea* prompt, QWidget* parent);
    void buildToolbar();
    void syncChips();
    void removeFile(int index);

    PptMode m_mode = PptMode::smart;
    QStringList m_files;
    bool m_settingsOpen = false;
    VoiceInput* m_voice = nullptr;
    AnimatedValue* m_height = nullptr;

    KitTextArea* m_prompt;
    PptSettingsPanel* m_panel = nullptr;
    QWidget* m_chips = nullptr;
    KitWrapLayout* m_chipLayout = nullptr;
    QList<KitIconButton*> m_removes;
    KitSelect* m_modeChip = nullptr;
    KitIconButton* m_pickFiles = nullptr;
    KitIconButton* m_settingsToggle = nullptr;
};

}  // namespace vorlane
