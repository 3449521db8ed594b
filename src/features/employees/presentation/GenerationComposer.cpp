/*
 * Builds and lays out the input box of a generation studio: a row of reference tiles and the
 * prompt, or the settings panel in their place, above a toolbar. State comes in whole through
 * setState(), which brings tiles, panel, toolbar and height into line; user actions go out through
 * m_callbacks. Two animated values drive the motion: m_height for the box and m_uploadsSwap for
 * the change from one reference row to another. Callbacks and state may arrive in either order,
 * because setCallbacks() applies a state already given once more.
 */
#include "features/employees/presentation/GenerationComposer.h"

#include "features/employees/presentation/GenerationGlyphs.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

namespace glyph = generationglyph;

const QString kImageAsset = QStringLiteral("assets/images/original/g_image.png");
const QString kVideoAsset = QStringLiteral("assets/images/original/g_video.png");
const QString kVoiceAsset = QStringLiteral("assets/images/original/voice.png");
const QString kCloseAsset = QStringLiteral("assets/images/original/close.png");
const QString kOkAsset = QStringLiteral("assets/images/original/ok.png");
// These two texts are the menu's entries and also the values that videoMode is compared with, so a
// changed wording has to change in the state as well.
const QString kFirstLast = QStringLiteral("首尾帧");
const QString kReference = QStringLiteral("参考图");
// fromRgba() keeps the alpha byte of 0xAARRGGBB; here it is FF, opaque.
const QColor kPolishBlue = QColor::fromRgba(0xFF1689F4);
constexpr int kAnimationMs = 160;
constexpr int kToolbarHeight = 36;

// Spaces and line breaks alone count as no prompt.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Evaluated for the base constructor, before the composer's members exist, so it can draw on
// constants only.
KitComposer::Setup generationSetup() {
    KitComposer::Setup setup;
    setup.box.radius = GenerationComposer::radius;
    setup.box.fill = KitComposerBoxLook::Fill::glassLayers;
    setup.box.clipsContents = true;
    setup.toolbarHeight = kToolbarHeight;
    setup.sendTooltip = QStringLiteral("生成");
    return setup;
}

// Made without a parent, since the composer that will hold it is not constructed yet.
KitTextArea* promptArea(bool isVideo) {
    auto* prompt = new KitTextArea(2);
    prompt->setObjectName(QStringLiteral("generation-prompt-field"));
    prompt->setBare(true);
    prompt->setMinLines(1);
    prompt->setPlaceholderText(isVideo ? QStringLiteral("输入您的问题...")
                                       : QStringLiteral("输入你想要的效果"));
    QFont promptFont = prompt->font();
    promptFont.setPixelSize(15);
    prompt->setFont(promptFont);
    return prompt;
}

// The mode chip of the video toolbar: the mode's text and a down arrow, opening the mode menu
// above it.
KitSelect* modeSelect(QWidget* parent) {
    auto* chip = new KitSelect(parent);
    chip->setObjectName(QStringLiteral("generation-mode-chip"));
    chip->setToolTip(QStringLiteral("生成模式"));
    KitSelect::TriggerLook look;
    look.valueSlack = 0;
    chip->setTriggerLook(look);
    // Index 0 is first and last frame, index 1 is reference. The icon and finish functions below
    // choose by these positions, so a new order or entry must be carried over to them.
    chip->setEntries({kFirstLast, kReference});
    KitSelect::MenuLook menu;
    menu.options.width = 106;
    menu.options.itemHeight = 40;
    menu.offset = QPoint(-10, -92);
    // Looks the colour up on each call, so a menu icon takes the palette in force at that time.
    menu.icon = [chip](int index) {
        return KitMenu::Icon::fromIcon(KitGlyph::icon(index == 0 ? glyph::timeline : glyph::image,
                                                      18, AppPalette::of(chip).textPrimary));
    };
    menu.finish = [](KitMenu& m) {
        const QList<KitButton*> items = m.items();
        items.at(0)->setObjectName(QStringLiteral("generation-mode-first-last"));
        items.at(1)->setObjectName(QStringLiteral("generation-mode-reference"));
    };
    chip->setMenuLook(std::move(menu));
    return chip;
}

// A picture of the reference row a mode switch replaced, shown while it leaves: `shown` of its
// width (from the left) at `shown` opacity.
class UploadsSnapshot : public QWidget {
public:
    // Takes no mouse events, so a picture of tiles that are gone cannot catch a click.
    UploadsSnapshot(QPixmap picture, QWidget* parent)
        : QWidget(parent), m_picture(std::move(picture)) {
        setObjectName(QStringLiteral("generation-uploads-leaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setShown(double shown) {
        m_shown = std::clamp(shown, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_shown);
        // At 0.25 a row of 400 px shows its left 100 px. The picture is cut off and not squeezed,
        // so the tiles keep their shape.
        painter.setClipRect(QRectF(0, 0, width() * m_shown, height()));
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_shown = 1;
};

}  // namespace

// Delegates so that the new prompt has a name: the same object has to reach both the base class
// and m_prompt.
GenerationComposer::GenerationComposer(bool isVideo, QWidget* parent)
    : GenerationComposer(isVideo, promptArea(isVideo), parent) {}

// m_uploadsSwap starts at 1, which stands for no swap under way. m_height starts at 0 and means
// nothing until the first setState(); currentHeight() allows for that.
GenerationComposer::GenerationComposer(bool isVideo, KitTextArea* prompt, QWidget* parent)
    : KitComposer(generationSetup(), prompt, parent),
      m_isVideo(isVideo),
      m_height(new AnimatedValue(0, this)),
      m_uploadsSwap(new AnimatedValue(1, this)),
      m_prompt(prompt) {
    setObjectName(QStringLiteral("generation-composer"));
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);

    m_panel = new GenerationSettingsPanel(isVideo, this);
    m_panel->hide();

    toolbar()->setObjectName(QStringLiteral("generation-toolbar"));
    // The chip and the gap behind it exist in the video form only, so other methods test both
    // pointers before use.
    if (isVideo) {
        m_modeChip = modeSelect(toolbar());
        // value() gives an empty text for an index outside the entries, where at() would not allow
        // one. Calling an empty std::function throws, which is why each callback here is tested
        // first.
        connect(m_modeChip, &KitSelect::activated, this, [this](int index) {
            if (m_callbacks.onSelectVideoMode)
                m_callbacks.onSelectVideoMode(m_modeChip->entries().value(index));
        });
        leftSlot()->addWidget(m_modeChip, 0, Qt::AlignVCenter);
        m_modeGap = new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        leftSlot()->addItem(m_modeGap);
    }
    m_settings = new GenerationToolButton(glyph::tune, 20, QString(), QColor(), toolbar());
    m_settings->setObjectName(QStringLiteral("generation-settings-button"));
    m_settings->setToolTip(isVideo ? QStringLiteral("视频参数设置")
                                   : QStringLiteral("图片参数设置"));
    m_polish = new GenerationToolButton(glyph::sparkles, 17, QStringLiteral("AI润色"), kPolishBlue,
                                        toolbar());
    m_polish->setObjectName(QStringLiteral("generation-polish-button"));
    m_polish->setToolTip(QStringLiteral("AI润色"));
    // Kept in a member, like m_modeGap, because syncToolbar() resizes it for a compact composer.
    m_settingsGap = new QSpacerItem(12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    leftSlot()->addWidget(m_settings, 0, Qt::AlignVCenter);
    leftSlot()->addItem(m_settingsGap);
    leftSlot()->addWidget(m_polish, 0, Qt::AlignVCenter);

    m_recordLabel = new KitText(QString(), 12, QFont::Normal, &AppPalette::textSecondary);
    m_recordLabel->setObjectName(QStringLiteral("generation-record-duration"));
    m_recordCancel = new KitIconButton(kCloseAsset, 18, 30);
    m_recordCancel->setObjectName(QStringLiteral("generation-record-cancel"));
    m_recordCancel->setColor(&AppPalette::accent);
    m_recordCancel->setToolTip(QStringLiteral("取消录音"));
    m_recordConfirm = new KitIconButton(kOkAsset, 18, 30);
    m_recordConfirm->setObjectName(QStringLiteral("generation-record-confirm"));
    m_recordConfirm->setColor(&AppPalette::accent);
    m_recordConfirm->setToolTip(QStringLiteral("完成录音"));
    m_voice = new KitIconButton(kVoiceAsset, 20, 32);
    m_voice->setObjectName(QStringLiteral("generation-voice-button"));
    m_voice->setColor(&AppPalette::accent);
    // The gaps are those of the wide form; syncToolbar() sets 4, 4 and 6 in a compact one.
    KitComposerVoiceRow* voice =
        addVoiceRow({m_voice, m_recordLabel, m_recordCancel, m_recordConfirm}, {8, 8, 14});
    sendButton()->setObjectName(QStringLiteral("generation-send-button"));

    // The handlers read m_callbacks at the time of the click, so replacing the callbacks needs no
    // new connections.
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onToggleSettings) m_callbacks.onToggleSettings();
    });
    connect(m_polish, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onOptimizePrompt) m_callbacks.onOptimizePrompt();
    });
    connect(voice, &KitComposerVoiceRow::cancelRequested, this, [this] {
        if (m_callbacks.onCancelVoice) m_callbacks.onCancelVoice();
    });
    connect(voice, &KitComposerVoiceRow::confirmRequested, this, [this] {
        if (m_callbacks.onConfirmVoice) m_callbacks.onConfirmVoice();
    });
    connect(voice, &KitComposerVoiceRow::startRequested, this, [this] {
        if (m_callbacks.onStartVoice) m_callbacks.onStartVoice();
    });
    // Enter in the prompt, or the send button while it acts.
    connect(this, &KitComposer::sendRequested, this, [this] {
        if (m_callbacks.onGenerate) m_callbacks.onGenerate();
    });
    // Runs for each step of the animation. The signal lets a parent ask for currentHeight() again
    // and give the box its new size.
    connect(m_height, &AnimatedValue::valueChanged, this, [this] {
        relayout();
        Q_EMIT heightChanged();
    });
    connect(m_uploadsSwap, &AnimatedValue::valueChanged, this,
            &GenerationComposer::showUploadsSwap);
}

void GenerationComposer::setCallbacks(GenerationComposerCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
    // The tiles were handed their callbacks by setState(), so a new set reaches them only by
    // applying the state again.
    if (m_hasState) setState(m_state);
}

KitMenu* GenerationComposer::modeMenu() const { return m_modeChip ? m_modeChip->menu() : nullptr; }

QString GenerationComposer::promptText() const { return m_prompt->toPlainText(); }

int GenerationComposer::collapsedHeight() const { return m_isVideo ? 180 : 166; }

// The height to arrive at; currentHeight() gives the height at this moment of the animation. Open
// settings need the panel's full height plus the strip for the toolbar.
int GenerationComposer::targetHeight() const {
    if (m_state.settingsOpen) {
        return (m_isVideo ? GenerationSettingsPanel::videoHeight
                          : GenerationSettingsPanel::imageHeight) +
               toolbarStrip;
    }
    return collapsedHeight();
}

int GenerationComposer::currentHeight() const {
    // Before the first state the animated value is still 0, so the target stands in for it.
    return m_hasState ? int(std::lround(m_height->value())) : targetHeight();
}

bool GenerationComposer::isCompact() const { return width() < compactWidth; }

GenerationUploadTile* GenerationComposer::tile(const QString& key) const {
    // Finds a tile by its object name, so the names given in rebuildUploads() are part of the
    // logic. Null when the present row has no such tile, as with the last frame in reference mode.
    return m_uploads ? m_uploads->findChild<GenerationUploadTile*>(key) : nullptr;
}

void GenerationComposer::setState(const GenerationComposerState& state) {
    const bool first = !m_hasState;
    // Compared before m_state is overwritten. When setCallbacks() passes m_state itself, nothing
    // differs and no height animation starts.
    const bool formChanged = first || state.settingsOpen != m_state.settingsOpen;
    m_state = state;
    m_hasState = true;
    // A constant for images, whose row therefore stays after it is built; for video a change of
    // mode replaces the row.
    const QString key = m_isVideo ? state.videoMode : QStringLiteral("image");
    if (key != m_uploadsKey) {
        m_uploadsKey = key;
        if (first) {
            rebuildUploads();
        } else {
            swapUploads();
        }
    }
    // The tiles' content and calls.
    const auto pickOrNone = [this](std::function<void()> pick) {
        // While a generation runs the tiles get an empty pick function.
        return m_state.generating ? std::function<void()>() : pick;
    };
    // The image form and both video modes have this tile, under one name for images and another
    // for video. A tile that is absent from the row is skipped, here and below.
    if (auto* t = tile(m_isVideo ? QStringLiteral("generation-video-reference-image")
                                 : QStringLiteral("generation-reference-upload"))) {
        t->setContent(state.referenceImageBytes, state.referenceImageName, state.referenceImageUrl);
        t->setCallbacks(pickOrNone(m_callbacks.onPickReferenceImage),
                        m_callbacks.onRemoveReferenceImage);
    }
    if (auto* t = tile(QStringLiteral("generation-video-last-frame"))) {
        t->setContent(state.lastFrameImageBytes, state.lastFrameImageName, std::nullopt);
        t->setCallbacks(pickOrNone(m_callbacks.onPickLastFrameImage),
                        m_callbacks.onRemoveLastFrameImage);
    }
    if (auto* t = tile(QStringLiteral("generation-video-reference-video"))) {
        t->setContent(state.referenceVideoBytes, state.referenceVideoName, state.referenceVideoUrl);
        t->setCallbacks(pickOrNone(m_callbacks.onPickReferenceVideo),
                        m_callbacks.onRemoveReferenceVideo);
    }
    m_prompt->setReadOnly(state.generating);
    // The panel is given the address of the member, so later callbacks are found in the same
    // place.
    m_panel->setState(state, &m_callbacks);
    // Panel and input area exclude each other: open settings hide the tiles and the prompt, whose
    // text stays in the field.
    m_panel->setVisible(state.settingsOpen);
    m_uploads->setVisible(!state.settingsOpen);
    m_prompt->setVisible(!state.settingsOpen);
    syncToolbar();
    // Only opening or closing the settings changes the height. The first state sets it at once,
    // since an animation would make the box grow from 0.
    if (formChanged) {
        if (first) {
            m_height->setValue(targetHeight());
        } else {
            m_height->animateTo(targetHeight(), kAnimationMs, workspaceCurve());
        }
    }
    // Needed even when the height stays as it was: the tile row may be new and has no geometry
    // yet.
    relayout();
    Q_EMIT heightChanged();
}

double GenerationComposer::uploadsSwapProgress() const {
    // Kept within 0 and 1 because the value is used as an opacity and as a share of the width.
    return std::clamp(m_uploadsSwap->value(), 0.0, 1.0);
}

void GenerationComposer::swapUploads() {
    // A swap still running ends where it is: its new row is the one that leaves now.
    m_uploadsSwap->setValue(1);
    // Without a row on screen, for instance behind the open settings, there is nothing to fade
    // out. The new row then simply takes its place, as it does with animations turned off.
    const bool shown = m_uploads && m_uploads->isVisible() && m_uploads->width() > 0 &&
                       !MotionPreference::current().animationsDisabled();
    // The picture and the position have to be taken now, because rebuildUploads() deletes the old
    // row.
    QPixmap leaving = shown ? m_uploads->grab() : QPixmap();
    const QRect at = m_uploads ? m_uploads->geometry() : QRect();
    rebuildUploads();
    // No picture means no animation; the value already stands at 1, so the new row shows in full.
    if (leaving.isNull()) return;
    auto* snapshot = new UploadsSnapshot(std::move(leaving), this);
    snapshot->setGeometry(at);
    snapshot->show();
    // The new row goes on top, because the old picture shares its place while both are visible.
    m_uploads->raise();
    // Set before the value drops to 0: that change calls showUploadsSwap(), which looks for the
    // leaving row here.
    m_leavingUploads = snapshot;
    m_uploadsSwap->setValue(0);
    m_uploadsSwap->animateTo(1, kAnimationMs, standardEasing());
}

void GenerationComposer::showUploadsSwap() {
    const double t = uploadsSwapProgress();
    if (t >= 1) {
        // Done: the new row as it is, the old one gone.
        if (m_uploads) {
            // Effect and mask must both go: the effect would keep drawing the row by way of a
            // pixmap, and a mask left behind would cut the row off once the composer gets wider.
            m_uploads->setGraphicsEffect(nullptr);
            m_uploads->clearMask();
        }
        // Deleting null does nothing, so arriving here without a leaving row is fine.
        delete m_leavingUploads.data();
        return;
    }
    // The old row fades and shrinks sideways while the new one fades and grows in.
    if (m_uploads) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_uploads->graphicsEffect());
        // Made at the first step of a swap and then reused, since a new row comes without one. The
        // widget owns the effect.
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_uploads);
            m_uploads->setGraphicsEffect(fade);
        }
        fade->setOpacity(t);
        // Qt takes an empty mask as no mask at all, which would show the whole row at t = 0; hence
        // at least 1 px. At t = 0.25 a row of 400 px shows 100.
        m_uploads->setMask(
            QRect(0, 0, std::max(1, int(std::ceil(m_uploads->width() * t))), m_uploads->height()));
    }
    // swapUploads() stores an UploadsSnapshot here, which is what makes the cast valid.
    if (auto* leaving = static_cast<UploadsSnapshot*>(m_leavingUploads.data())) {
        // Follows the new row, so a resize during the swap keeps the two aligned.
        if (m_uploads) leaving->setGeometry(m_uploads->geometry());
        leaving->setShown(1 - t);
    }
}

void GenerationComposer::rebuildUploads() {
    // Takes the tiles and their content with it. The new ones are empty until setState() fills
    // them, which it does right after the row is replaced.
    delete m_uploads;
    m_uploads = new QWidget(this);
    m_uploads->setObjectName(QStringLiteral("generation-uploads"));
    auto* row = new QHBoxLayout(m_uploads);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!m_isVideo) {
        auto* t = new GenerationUploadTile(kImageAsset, std::nullopt, true, m_uploads);
        t->setObjectName(QStringLiteral("generation-reference-upload"));
        row->addWidget(t, 0, Qt::AlignTop);
    } else {
        // Any mode other than reference gets the first and last frame row, an unknown or empty one
        // included.
        const bool firstLast = m_state.videoMode != kReference;
        auto* first = new GenerationUploadTile(
            kImageAsset, firstLast ? QStringLiteral("开头") : QStringLiteral("参考图片"), true,
            m_uploads);
        // The same name in both modes, so setState() keeps the picture here when the mode changes
        // and only the label differs.
        first->setObjectName(QStringLiteral("generation-video-reference-image"));
        row->addWidget(first, 0, Qt::AlignTop);
        auto* plus = new KitGlyph(glyph::plus, 20, &AppPalette::textMuted, m_uploads);
        row->addWidget(plus, 0, Qt::AlignTop);
        if (firstLast) {
            auto* last = new GenerationUploadTile(kImageAsset, QStringLiteral("结尾（可选）"), true,
                                                  m_uploads);
            last->setObjectName(QStringLiteral("generation-video-last-frame"));
            row->addWidget(last, 0, Qt::AlignTop);
        } else {
            auto* clip =
                new GenerationUploadTile(kVideoAsset, QStringLiteral("参考视频"), false, m_uploads);
            clip->setObjectName(QStringLiteral("generation-video-reference-video"));
            row->addWidget(clip, 0, Qt::AlignTop);
        }
    }
    // Takes up the spare width: the tiles stay at the left, and the help sign added after it lands
    // at the right edge.
    row->addStretch(1);
    if (m_isVideo && m_state.videoMode == kReference) {
        auto* help = new KitGlyph(glyph::help, 20, &AppPalette::textMuted, m_uploads);
        help->setObjectName(QStringLiteral("generation-reference-help"));
        help->setToolTip(QStringLiteral("参考素材说明"));
        // The sign must receive mouse events for its tool tip to appear.
        help->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row->addWidget(help, 0, Qt::AlignTop);
    }
    // A child added to a window already on screen stays hidden until it is shown. setState() hides
    // the row again if the settings are open.
    m_uploads->show();
    setTopSlot(m_uploads);
}

// Depends on m_state and on the width, so it runs after a new state and on each resize. It can be
// repeated freely: it sets everything outright and adds nothing.
void GenerationComposer::syncToolbar() {
    const bool generating = m_state.generating;
    const bool compact = isCompact();
    if (m_modeChip) {
        m_modeChip->setCurrentIndex(m_modeChip->entries().indexOf(m_state.videoMode));
        m_modeChip->setEnabled(!generating);
    }
    m_settings->setSelected(m_state.settingsOpen);
    m_settings->setEnabled(!generating);
    m_polish->setBusy(m_state.polishing);
    // A compact toolbar leaves the button its icon; the tool tip still names it.
    m_polish->setText(compact ? QString() : QStringLiteral("AI润色"));
    m_polish->setEnabled(!generating && !m_state.polishing);
    KitComposerVoiceRow::State voice;
    voice.recording = m_state.recording;
    voice.transcribing = m_state.transcribing;
    voice.startAllowed = !generating;
    voice.duration = m_state.recordDurationLabel;
    voiceRow()->setState(voice);
    // Narrower than 400 px the gaps shrink, and the left group gives way to the recording
    // controls.
    const int recordGap = compact ? 4 : 8;
    voiceRow()->setGaps({recordGap, recordGap, compact ? 6 : 14});
    if (m_modeGap)
        m_modeGap->changeSize(compact ? 6 : 10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_settingsGap->changeSize(compact ? 6 : 12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize() does not tell the layout, which would go on using the old widths of the gaps.
    leftSlot()->invalidate();
    // Hidden only when both hold; a compact composer that is not recording and a wide one that is
    // both keep the group.
    const bool leftShown = !(compact && m_state.recording);
    if (m_modeChip) m_modeChip->setVisible(leftShown);
    m_settings->setVisible(leftShown);
    m_polish->setVisible(leftShown);

    // The picture follows the prompt; a send that does nothing shows the disabled look.
    const bool acts = !isBlank(promptText()) && !generating;
    m_sendAsset = acts ? QStringLiteral("send") : QStringLiteral("send_disable");
    // The look and the acting flag come from the same test, so a button that looks ready also
    // acts.
    setSendState(acts ? SendFace::Look::ready : SendFace::Look::disabled, acts);
}

void GenerationComposer::layoutContent() {
    const int w = width();
    const int h = height();
    box()->setGeometry(rect());
    // The toolbar: along the bottom edge, 7 px above it (in the strip when expanded).
    const int toolbarTop = m_state.settingsOpen
                               ? h - toolbarStrip + (toolbarStrip - kToolbarHeight) / 2
                               : h - 7 - kToolbarHeight;
    // Collapsed at 166 px the bar starts at 166 - 7 - 36 = 123. The margins take 24 px of the
    // width, and a narrower box gives 0 instead of a negative width.
    toolbar()->setGeometry(12, toolbarTop, std::max(0, w - 24), kToolbarHeight);
    if (m_state.settingsOpen) {
        // Cut by a window too short for it, the panel takes the room left and scrolls.
        const int full =
            m_isVideo ? GenerationSettingsPanel::videoHeight : GenerationSettingsPanel::imageHeight;
        // Less height than currentHeight() means that the parent could not give what was asked.
        // During the animation the two agree, so the panel keeps its full height and is uncovered
        // step by step instead of being squeezed.
        m_panel->setFixedHeight(h < currentHeight() ? std::clamp(h - toolbarStrip, 0, full) : full);
        m_panel->setGeometry(0, 0, w, std::max(0, h - toolbarStrip));
    } else if (m_uploads) {
        // Collapsed: laid out from the bottom, so the box grows upwards while it animates.
        const int top = h - collapsedHeight();
        // While a video composer closes and is still 300 px high, top is 300 - 180 = 120: tiles
        // and prompt keep their distance from the bottom edge throughout.
        const int tilesTop = m_isVideo ? 13 : 10;
        const int tilesHeight = m_isVideo ? 84 : 58;
        // The row begins 4 px above the tiles' place and is 4 px taller, so its lower edge does
        // not move.
        m_uploads->setGeometry(16, top + tilesTop - 4, std::max(0, w - 32), tilesHeight + 4);
        // Mask and snapshot are measured from the row's geometry, which has just changed.
        if (m_leavingUploads) showUploadsSwap();
        const int promptTop = m_isVideo ? 88 : 77;
        // The prompt ends where the toolbar begins: 123 for images, leaving 123 - 77 = 46 px, and
        // 137 for video, leaving 49.
        const int promptBottom = collapsedHeight() - 7 - kToolbarHeight;
        m_prompt->setGeometry(16, top + promptTop, std::max(0, w - 32),
                              std::max(0, promptBottom - promptTop));
    }
}

void GenerationComposer::resizeEvent(QResizeEvent* event) {
    // width() is already the new one here, so gaps and labels are settled before the base class
    // handles the resize. Without a state there is nothing to apply yet.
    if (m_hasState) syncToolbar();
    KitComposer::resizeEvent(event);
}

}  // namespace vorlane
