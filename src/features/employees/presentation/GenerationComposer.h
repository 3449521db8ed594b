#pragma once

#include "features/employees/presentation/GenerationComposerState.h"
#include "features/employees/presentation/GenerationSettingsPanel.h"
#include "features/employees/presentation/GenerationToolButton.h"
#include "features/employees/presentation/GenerationUploadTile.h"
#include "ui/kit/KitComposer.h"
#include "ui/kit/KitSelect.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QSpacerItem;

namespace vorlane {

class AnimatedValue;
class KitIconButton;
class KitMenu;
class KitText;
class KitTextArea;

// The input box of the studio page, a setup of the kit's composer: collapsed (reference tiles,
// prompt, toolbar) or expanded (settings panel over the toolbar), its height changing over
// 160 ms, anchored at its bottom. The toolbar: the video mode chip, the settings and polish
// buttons at the left, the voice row and the send button ("生成") at the right.
class GenerationComposer : public KitComposer {
    Q_OBJECT

public:
    static constexpr int radius = 24;
    static constexpr int toolbarStrip = 53;
    static constexpr int compactWidth = 400;

    explicit GenerationComposer(bool isVideo, QWidget* parent = nullptr);

    void setCallbacks(GenerationComposerCallbacks callbacks);
    void setState(const GenerationComposerState& state);
    const GenerationComposerState& state() const { return m_state; }

    KitTextArea* promptField() const { return m_prompt; }
    QString promptText() const;
    // The height the composer takes now (animated between its forms).
    int currentHeight() const;
    int targetHeight() const;
    // The height without the settings panel.
    int collapsedHeight() const;
    bool isCompact() const;

    QWidget* uploadsRow() const { return m_uploads; }
    // The row a mode switch replaced while it fades out; null once the swap is done.
    QWidget* leavingUploadsRow() const { return m_leavingUploads.data(); }
    // How far the row's swap has come, 0 to 1 (1: none running).
    double uploadsSwapProgress() const;
    GenerationUploadTile* tile(const QString& key) const;
    GenerationSettingsPanel* settingsPanel() const { return m_panel; }
    KitSelect* modeChip() const { return m_modeChip; }
    KitMenu* modeMenu() const;
    GenerationToolButton* settingsButton() const { return m_settings; }
    GenerationToolButton* polishButton() const { return m_polish; }
    KitIconButton* voiceButton() const { return m_voice; }
    KitIconButton* cancelRecordButton() const { return m_recordCancel; }
    KitIconButton* confirmRecordButton() const { return m_recordConfirm; }
    KitText* recordLabel() const { return m_recordLabel; }
    // "send" or "send_disable".
    QString sendPicture() const { return m_sendAsset; }

Q_SIGNALS:
    // The height to place the composer at changed.
    void heightChanged();

protected:
    void layoutContent() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GenerationComposer(bool isVideo, KitTextArea* prompt, QWidget* parent);
    void rebuildUploads();
    void swapUploads();
    void showUploadsSwap();
    void syncToolbar();

    bool m_isVideo;
    GenerationComposerState m_state;
    GenerationComposerCallbacks m_callbacks;
    bool m_hasState = false;
    QString m_uploadsKey;
    AnimatedValue* m_height;

    QWidget* m_uploads = nullptr;
    QPointer<QWidget> m_leavingUploads;
    AnimatedValue* m_uploadsSwap;
    KitTextArea* m_prompt;
    GenerationSettingsPanel* m_panel;
    KitSelect* m_modeChip = nullptr;
    QSpacerItem* m_modeGap = nullptr;
    QSpacerItem* m_settingsGap;
    GenerationToolButton* m_settings;
    GenerationToolButton* m_polish;
    KitText* m_recordLabel;
    KitIconButton* m_recordCancel;
    KitIconButton* m_recordConfirm;
    KitIconButton* m_voice;
    QString m_sendAsset;
};

}  // namespace vorlane
