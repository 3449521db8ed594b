#pragma once

#include "ui/kit/KitPressable.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class AnimatedValue;
class InteractiveScale;
class KitButton;
class KitChoiceChip;
class KitIconButton;
class KitMenu;
class KitSpinner;
class KitSwitch;
class KitText;
class KitTextArea;
class NetworkPicture;

// What the page hands its composer on every change.
struct GenerationComposerState {
    bool isVideo = false;
    bool generateAudio = true;
    QString ratio;
    QString quality;
    int durationSeconds = 4;
    bool settingsOpen = false;
    QString videoMode;  // "首尾帧" or "参考图"
    bool polishing = false;
    bool generating = false;
    std::optional<QByteArray> referenceImageBytes;
    std::optional<QString> referenceImageName;
    std::optional<QString> referenceImageUrl;
    std::optional<QByteArray> lastFrameImageBytes;
    std::optional<QString> lastFrameImageName;
    std::optional<QByteArray> referenceVideoBytes;
    std::optional<QString> referenceVideoName;
    std::optional<QString> referenceVideoUrl;
    bool recording = false;
    bool transcribing = false;
    QString recordDurationLabel;
};

// The composer's calls back into its page.
struct GenerationComposerCallbacks {
    std::function<void()> onPickReferenceImage;
    std::function<void()> onRemoveReferenceImage;
    std::function<void()> onPickLastFrameImage;
    std::function<void()> onRemoveLastFrameImage;
    std::function<void()> onPickReferenceVideo;
    std::function<void()> onRemoveReferenceVideo;
    std::function<void(const QString&)> onSelectVideoMode;
    std::function<void()> onManageMaterials;
    std::function<void()> onToggleAudio;
    std::function<void()> onToggleSettings;
    std::function<void(const QString&)> onRatioChanged;
    std::function<void(const QString&)> onQualityChanged;
    std::function<void(int)> onDurationChanged;
    std::function<void()> onOptimizePrompt;
    std::function<void()> onGenerate;
    std::function<void()> onStartVoice;
    std::function<void()> onCancelVoice;
    std::function<void()> onConfirmVoice;
};

// A box of a toolbar: 34 px high, a light blue fill while selected, its content at 45 % while
// disabled; fill and opacity follow over 90 ms.
class GenerationToolButton : public KitPressable {
    Q_OBJECT

public:
    GenerationToolButton(QChar glyph, int glyphSize, QString text, QColor colour,
                         QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setText(const QString& text);
    // A spinner in place of the content.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    double contentOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void changeEvent(QEvent* event) override;

private:
    QChar m_glyph;
    int m_glyphSize;
    QString m_text;
    QColor m_colour;
    bool m_selected = false;
    bool m_busy = false;
    AnimatedValue* m_selection;
    AnimatedValue* m_enabled;
    KitSpinner* m_spinner;
};

// A 50 px reference slot: the picked picture (or the slot's icon), a remove badge once it holds
// something, an add badge while it can pick, and its caption.
class GenerationUploadTile : public Themed<QWidget> {
    Q_OBJECT

public:
    GenerationUploadTile(QString iconAsset, std::optional<QString> label, bool showsPreview,
                         QWidget* parent = nullptr);

    void setContent(std::optional<QByteArray> bytes, std::optional<QString> fileName,
                    std::optional<QString> url);
    void setCallbacks(std::function<void()> onTap, std::function<void()> onRemove);
    bool hasContent() const;
    KitPressable* box() const { return m_box; }
    KitPressable* removeBadge() const { return m_remove; }
    NetworkPicture* picture() const { return m_picture; }
    // The picture shows (not the icon).
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    QString m_iconAsset;
    bool m_showsPreview;
    std::optional<QByteArray> m_bytes;
    std::optional<QString> m_fileName;
    std::optional<QString> m_url;
    std::function<void()> m_onTap;
    std::function<void()> m_onRemove;
    KitPressable* m_box;
    NetworkPicture* m_picture;
    KitPressable* m_remove;
    QWidget* m_addBadge;
};

// The settings of the page's kind: the ratio, quality and (video) duration chips, then for
// videos the sound switch, the reference material row with "管理", and the public materials.
class GenerationSettingsPanel : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int imageHeight = 235;
    static constexpr int videoHeight = 534;

    GenerationSettingsPanel(bool isVideo, QWidget* parent = nullptr);

    void setState(const GenerationComposerState& state,
                  const GenerationComposerCallbacks* callbacks);
    // The chip of a value, or null.
    KitChoiceChip* chip(const QString& label) const;
    KitSwitch* audioSwitch() const { return m_audio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* group(QWidget* parent, const QString& label, const QStringList& values,
                   std::function<void(const QString&)> onChoose);

    bool m_isVideo;
    const GenerationComposerCallbacks* m_callbacks = nullptr;
    QList<KitChoiceChip*> m_ratioChips;
    QList<KitChoiceChip*> m_qualityChips;
    QList<KitChoiceChip*> m_durationChips;
    KitSwitch* m_audio = nullptr;
};

// The input box of the studio page: collapsed (reference tiles, prompt, toolbar) or expanded
// (settings panel over the toolbar), its height changing over 160 ms, anchored at its bottom.
class GenerationComposer : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int radius = 24;
    static constexpr int toolbarStrip = 53;
    static constexpr int compactWidth = 400;

    explicit GenerationComposer(bool isVideo, QWidget* parent = nullptr);
    ~GenerationComposer() override;

    void setCallbacks(GenerationComposerCallbacks callbacks);
    void setState(const GenerationComposerState& state);
    const GenerationComposerState& state() const { return m_state; }

    KitTextArea* promptField() const { return m_prompt; }
    QString promptText() const;
    // The height the composer takes now (animated between its forms).
    int currentHeight() const;
    int targetHeight() const;
    bool isCompact() const;

    QWidget* uploadsRow() const { return m_uploads; }
    // The row a mode switch replaced while it fades out; null once the swap is done.
    QWidget* leavingUploadsRow() const { return m_leavingUploads.data(); }
    // How far the row's swap has come, 0 to 1 (1: none running).
    double uploadsSwapProgress() const;
    GenerationUploadTile* tile(const QString& key) const;
    GenerationSettingsPanel* settingsPanel() const { return m_panel; }
    KitPressable* modeChip() const { return m_modeChip; }
    KitMenu* modeMenu() const;
    GenerationToolButton* settingsButton() const { return m_settings; }
    GenerationToolButton* polishButton() const { return m_polish; }
    KitIconButton* voiceButton() const { return m_voice; }
    KitIconButton* cancelRecordButton() const { return m_recordCancel; }
    KitIconButton* confirmRecordButton() const { return m_recordConfirm; }
    KitText* recordLabel() const { return m_recordLabel; }
    InteractiveScale* sendButton() const { return m_send; }
    // "send" or "send_disable".
    QString sendPicture() const { return m_sendAsset; }

Q_SIGNALS:
    // The height to place the composer at changed.
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildUploads();
    void swapUploads();
    void showUploadsSwap();
    void layoutChildren();
    void syncToolbar();
    void openModeMenu();
    int collapsedHeight() const;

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
    QWidget* m_toolbar;
    KitPressable* m_modeChip = nullptr;
    QPointer<KitMenu> m_menu;
    GenerationToolButton* m_settings;
    GenerationToolButton* m_polish;
    KitText* m_recordLabel;
    KitIconButton* m_recordCancel;
    KitIconButton* m_recordConfirm;
    KitIconButton* m_voice;
    InteractiveScale* m_send;
    QWidget* m_sendPicture;
    QString m_sendAsset;
};

}  // namespace vorlane
