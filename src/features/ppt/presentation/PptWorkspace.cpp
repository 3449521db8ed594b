#include "features/ppt/presentation/PptWorkspace.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "media/VoiceInput.h"
#include "media/VoiceRecorder.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextInputDialog.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr QChar kPaperclipGlyph{0xE12D};
constexpr QChar kSlidersGlyph{0xE29A};
constexpr QChar kCloseGlyph{0xE1B2};
constexpr QChar kCheckGlyph{0xE06C};
constexpr QChar kChevronDownGlyph{0xE06D};
constexpr QChar kPresentationGlyph{0xE4AE};
constexpr QChar kPlusGlyph{0xE13D};
constexpr QChar kDownloadGlyph{0xE0B2};

QColor pageBlue() { return QColor::fromRgba(0xFF1877F2); }

QIcon pageGlyphIcon(QChar glyph, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    KitGlyph::paint(painter, QRectF(0, 0, size, size), glyph, Qt::black);
    return QIcon(pixmap);
}

QCoro::Task<QString> transcribeWith(QPointer<PptController> controller, QByteArray bytes) {
    if (!controller) throw StateException(QStringLiteral("No slides studio."));
    co_return co_await controller->transcribeAudio(std::move(bytes));
}

const QStringList& documentExtensions() {
    static const QStringList e{QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                               QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("ppt"),
                               QStringLiteral("pptx")};
    return e;
}

// The send picture, swapped between its two assets.
class SendFace : public QWidget {
public:
    explicit SendFace(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(32, 32); }
    void setAsset(const QString& asset) {
        if (asset == m_asset) return;
        m_asset = asset;
        update();
    }
    const QString& asset() const { return m_asset; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The ready picture is black with a see-through arrow: drawn in the text colour, it stays
        // dark on the light theme and turns light on the dark one. The disabled grey reads on both.
        if (m_asset == QStringLiteral("assets/images/original/send.png")) {
            painter.drawImage(QRectF(rect()), AssetIcon::render(m_asset, QSizeF(size()),
                                                                AppPalette::of(this).textPrimary,
                                                                devicePixelRatioF()));
            return;
        }
        const QPixmap pixmap = assetPixmap(m_asset, devicePixelRatioF());
        if (!pixmap.isNull()) painter.drawPixmap(rect(), pixmap);
    }

private:
    QString m_asset;
};

// A picked document: its name and a remove mark.
class FileChip : public Themed<QWidget> {
public:
    FileChip(const QString& name, std::function<void()> onRemove, QWidget* parent = nullptr)
        : Themed<QWidget>(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(4);
        m_label = new KitText(name, 12, QFont::Normal, &AppPalette::textSecondary);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setMaximumWidth(220);
        row->addWidget(m_label);
        m_remove = KitIconButton::glyph(kCloseGlyph, 12, 20);
        m_remove->setToolTip(QStringLiteral("移除"));
        connect(m_remove, &QAbstractButton::clicked, this, std::move(onRemove));
        row->addWidget(m_remove);
        setFixedHeight(28);
    }
    KitText* label() const { return m_label; }
    KitIconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, p.surfaceMuted);
        painter.strokePath(shape, QPen(p.border, 1));
    }

private:
    KitText* m_label;
    KitIconButton* m_remove;
};

// The composer box: rounded 24, the surface, a border and a soft shadow below.
class ComposerBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        const QRectF box = QRectF(rect()).adjusted(6.5, 0.5, -6.5, -8.5);
        for (int i = 4; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(box.adjusted(-i, 1 - i + 3, i, i + 3), 24 + i, 24 + i);
            painter.fillPath(shadow, QColor(0, 0, 0, 5));
        }
        QPainterPath shape;
        shape.addRoundedRect(box, 24, 24);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }
};

// A muted rounded box.
class MutedBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, AppPalette::of(this).surfaceMuted);
    }
};

}  // namespace

// The face of the mode menu: the label and a down arrow in a rounded box 36 px high.
class PptModeChip : public KitPressable {
public:
    explicit PptModeChip(QWidget* parent = nullptr) : KitPressable(parent) {
        setRadius(18);
        setFocusPolicy(Qt::StrongFocus);
        setFont(tokens::font(13));
        setFixedHeight(36);
    }
    void setLabel(const QString& label) {
        setText(label);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return {12 + fontMetrics().horizontalAdvance(text()) + 4 + 16 + 10, 36};
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, p.surfaceMuted);
        painter.strokePath(shape, QPen(state.focused ? p.borderStrong : p.border, 1));
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        const AppPalette& p = AppPalette::of(this);
        painter.setPen(p.textPrimary);
        painter.setFont(font());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        painter.drawText(QRect(12, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        KitGlyph::paint(painter, QRectF(12 + textWidth + 4, (height() - 16) / 2.0, 16, 16),
                        kChevronDownGlyph, p.iconMuted);
    }
};

PptWorkspace::PptWorkspace(PptController* controller, FileDownloadService* downloads,
                           std::function<void()> onToggleSidebar, bool sidebarVisible,
                           PptWorkspaceEnvironment environment, QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_controller(controller),
      m_downloads(downloads),
      m_picker(environment.picker ? environment.picker : defaultComposerFilePicker()),
      m_clock(environment.clock ? environment.clock
                                : [] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("ppt-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header()->setObjectName(QStringLiteral("ppt-header"));
    header()->setTitle(title());
    column->addWidget(header());
    m_faces = new QStackedWidget(this);
    column->addWidget(m_faces, 1);

    buildEditor();
    buildResult();

    VoiceInput::Options voice;
    voice.filePrefix = QStringLiteral("ppt_voice_");
    voice.transcribe = [source = m_controller](QByteArray bytes) {
        return transcribeWith(source, std::move(bytes));
    };
    voice.showMessage = [this](const QString& text) { showMessage(text); };
    voice.text = [this] { return m_prompt->toPlainText(); };
    voice.setText = [this](const QString& text) {
        // Appended text stops at the field's limit.
        m_prompt->setPlainText(firstCharacters(text, promptLimit));
        m_prompt->moveCursor(QTextCursor::End);
        m_prompt->setFocus(Qt::OtherFocusReason);
    };
    if (environment.voiceFolder) voice.folder = environment.voiceFolder;
    if (environment.recorder) voice.recorder = environment.recorder();
    m_voice = new VoiceInput(std::move(voice), this);
    connect(m_voice, &VoiceInput::changed, this, [this] { m_sync.markDirty(); });

    if (m_controller) {
        connect(m_controller, &PptController::changed, this, [this] { m_sync.markDirty(); });
        spawn(m_controller->load());
    }
    sync();
}

QString PptWorkspace::title() { return QStringLiteral("PPT员工"); }

PptWorkspace::~PptWorkspace() {
    // Child widgets first, so that a focus change during destruction reaches nothing here.
    if (m_prompt) m_prompt->disconnect(this);
    if (m_voice) m_voice->dispose();
}

void PptWorkspace::buildEditor() {
    m_editor = new QWidget;
    m_editor->setObjectName(QStringLiteral("ppt-editor"));
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(20, 24, 20, 0);
    column->setSpacing(0);

    m_hero = new QWidget(m_editor);
    m_hero->setObjectName(QStringLiteral("ppt-hero"));
    auto* hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(0, 0, 0, 0);
    hero->setSpacing(0);
    auto* graphic =
        new EmployeeHeroGraphic(QStringLiteral("assets/images/original/ppt_bg.png"),
                                QStringLiteral("assets/images/original/g_ppt.png"), pageBlue());
    hero->addWidget(graphic, 0, Qt::AlignHCenter);
    hero->addSpacing(24);
    auto* heading = new KitText(QStringLiteral("AI PPT创作"), 18, QFont::DemiBold);
    heading->setFixedColor(pageBlue());
    heading->setAlignment(Qt::AlignHCenter);
    hero->addWidget(heading);
    hero->addSpacing(16);
    auto* sub = new KitText(QStringLiteral("我们将为您创作出令人惊叹的视觉效果"), 15, QFont::Normal,
                            &AppPalette::textMuted);
    sub->setAlignment(Qt::AlignHCenter);
    hero->addWidget(sub);
    column->addWidget(m_hero);

    m_progress = new QWidget(m_editor);
    m_progress->setObjectName(QStringLiteral("ppt-progress"));
    auto* progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 120, 0, 0);
    progress->setSpacing(0);
    progress->addWidget(new KitSpinner(28, 2.5), 0, Qt::AlignHCenter);
    progress->addSpacing(14);
    m_progressText = new KitText(QString(), 14, QFont::Normal, &AppPalette::textSecondary);
    m_progressText->setObjectName(QStringLiteral("ppt-progress-text"));
    m_progressText->setAlignment(Qt::AlignHCenter);
    progress->addWidget(m_progressText);
    column->addWidget(m_progress);
    column->addStretch(1);

    buildComposer();
    m_faces->addWidget(m_editor);
    m_editor->installEventFilter(this);
}

void PptWorkspace::buildComposer() {
    auto* box = new ComposerBox(m_editor);
    m_composer = box;
    m_composer->setObjectName(QStringLiteral("ppt-composer"));
    // A message shows above the composer, not over its controls.
    m_composer->setProperty(MessageBar::keepClearProperty, true);
    auto* column = new QVBoxLayout(m_composer);
    // The shadow's room around the box.
    column->setContentsMargins(7, 1, 7, 9);
    column->setSpacing(0);

    PptSettingsPanel::Actions actions;
    actions.close = [this] { setSettingsOpen(false); };
    actions.upload = [this] { spawn(uploadCustomTemplate()); };
    actions.download = [this](const PptTemplateItem& item) { spawn(downloadCustomTemplate(item)); };
    actions.rename = [this](const PptTemplateItem& item) { spawn(renameCustomTemplate(item)); };
    actions.remove = [this](const PptTemplateItem& item) { spawn(deleteCustomTemplate(item)); };
    m_panel = new PptSettingsPanel(m_controller, &m_settings, std::move(actions), m_composer);
    m_panel->hide();
    column->addWidget(m_panel);

    m_closedBody = new QWidget(m_composer);
    auto* body = new QVBoxLayout(m_closedBody);
    body->setContentsMargins(20, 8, 20, 0);
    body->setSpacing(6);
    m_chips = new QWidget(m_closedBody);
    m_chips->setObjectName(QStringLiteral("ppt-file-chips"));
    m_chipLayout = new KitWrapLayout(8, 8, m_chips);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chips->hide();
    body->addWidget(m_chips);
    m_prompt = new KitTextArea(2, m_closedBody);
    m_prompt->setObjectName(QStringLiteral("ppt-prompt-field"));
    m_prompt->setBare(true);
    m_prompt->setMaxCharacters(promptLimit);
    m_prompt->setPlaceholderText(QStringLiteral("添加你的需求"));
    m_prompt->setFont(tokens::font(13));
    m_prompt->installEventFilter(this);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] { m_sync.markDirty(); });
    body->addWidget(m_prompt);
    column->addWidget(m_closedBody, 1);

    buildToolbar(column);

    m_composerHeight = new AnimatedValue(composerClosedHeight, this);
    connect(m_composerHeight, &AnimatedValue::valueChanged, this, [this] { placeComposer(); });
}

void PptWorkspace::buildToolbar(QVBoxLayout* column) {
    auto* bar = new QWidget(m_composer);
    bar->setObjectName(QStringLiteral("ppt-toolbar"));
    bar->setFixedHeight(53);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 6);
    row->setSpacing(0);

    m_modeChip = new PptModeChip(bar);
    m_modeChip->setObjectName(QStringLiteral("ppt-mode-chip"));
    m_modeChip->setToolTip(QStringLiteral("生成模式"));
    connect(m_modeChip, &QAbstractButton::clicked, this, &PptWorkspace::openModeMenu);
    row->addWidget(m_modeChip, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    m_pickFiles = KitIconButton::glyph(kPaperclipGlyph, 21, 36, bar);
    m_pickFiles->setObjectName(QStringLiteral("ppt-pick-files"));
    m_pickFiles->setToolTip(QStringLiteral("上传文件"));
    connect(m_pickFiles, &QAbstractButton::clicked, this, [this] { spawn(pickFiles()); });
    row->addWidget(m_pickFiles, 0, Qt::AlignVCenter);

    m_settingsToggle = KitIconButton::glyph(kSlidersGlyph, 21, 36, bar);
    m_settingsToggle->setObjectName(QStringLiteral("ppt-settings-toggle"));
    m_settingsToggle->setToolTip(QStringLiteral("PPT参数设置"));
    connect(m_settingsToggle, &QAbstractButton::clicked, this,
            [this] { setSettingsOpen(!m_settingsOpen); });
    row->addWidget(m_settingsToggle, 0, Qt::AlignVCenter);
    row->addSpacing(4);

    m_counter = new KitText(QStringLiteral("0/1000"), 12, QFont::Normal, &AppPalette::textMuted);
    m_counter->setObjectName(QStringLiteral("ppt-counter"));
    row->addWidget(m_counter, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_recordLabel = new KitText(QString(), 13, QFont::Normal, &AppPalette::textSecondary);
    m_recordLabel->setObjectName(QStringLiteral("ppt-record-label"));
    row->addWidget(m_recordLabel, 0, Qt::AlignVCenter);
    m_recordCancel = KitIconButton::glyph(kCloseGlyph, 19, 34, bar);
    m_recordCancel->setObjectName(QStringLiteral("ppt-record-cancel"));
    m_recordCancel->setToolTip(QStringLiteral("取消录音"));
    connect(m_recordCancel, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->cancelVoice()); });
    row->addWidget(m_recordCancel, 0, Qt::AlignVCenter);
    m_recordConfirm = KitIconButton::glyph(kCheckGlyph, 19, 34, bar);
    m_recordConfirm->setObjectName(QStringLiteral("ppt-record-confirm"));
    m_recordConfirm->setToolTip(QStringLiteral("完成录音"));
    connect(m_recordConfirm, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->confirmVoice()); });
    row->addWidget(m_recordConfirm, 0, Qt::AlignVCenter);
    m_voiceButton =
        new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 21, 36, bar);
    m_voiceButton->setObjectName(QStringLiteral("ppt-voice"));
    connect(m_voiceButton, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->startVoice()); });
    row->addWidget(m_voiceButton, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    auto* face = new SendFace;
    m_sendPicture = nullptr;
    m_send = new InteractiveScale(face, {}, QStringLiteral("生成PPT"),
                                  InteractiveScale::defaultHoverScale,
                                  InteractiveScale::defaultPressedScale, bar);
    m_send->setObjectName(QStringLiteral("ppt-send"));
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    column->addWidget(bar);
}

void PptWorkspace::buildResult() {
    m_result = new QWidget;
    m_result->setObjectName(QStringLiteral("ppt-result"));
    auto* outer = new QHBoxLayout(m_result);
    outer->setContentsMargins(28, 28, 28, 28);
    auto* inner = new QWidget(m_result);
    inner->setMaximumWidth(760);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* icon = new KitGlyph(kPresentationGlyph, 58, &AppPalette::accent);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = new KitText(QStringLiteral("PPT已生成"), 22, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    m_outlineBox = new QWidget(inner);
    auto* outlineColumn = new QVBoxLayout(m_outlineBox);
    outlineColumn->setContentsMargins(0, 18, 0, 0);
    auto* muted = new MutedBox(m_outlineBox);
    auto* mutedColumn = new QVBoxLayout(muted);
    mutedColumn->setContentsMargins(0, 0, 0, 0);
    m_outline = new KitText(QString(), 14, QFont::Normal, &AppPalette::textPrimary);
    m_outline->setObjectName(QStringLiteral("ppt-result-outline"));
    m_outline->setTextFormat(Qt::PlainText);
    m_outline->setWordWrap(true);
    m_outline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll =
        new SmoothSingleChildScrollView(m_outline, Qt::Vertical, QMargins(16, 16, 16, 16));
    scroll->setObjectName(QStringLiteral("ppt-result-outline-scroll"));
    // The bar takes no width, so the text wraps at the width its height was measured for.
    scroll->setScrollBarOverlays(true);
    m_outlineScroll = scroll;
    m_outlineBox->installEventFilter(this);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    mutedColumn->addWidget(scroll);
    outlineColumn->addWidget(muted);
    column->addWidget(m_outlineBox);

    column->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* again = new KitButton(KitButton::Variant::outlined, QStringLiteral("新建PPT"), inner);
    again->setObjectName(QStringLiteral("ppt-result-new"));
    again->setIcon(pageGlyphIcon(kPlusGlyph, 18));
    again->setIconSize(QSize(18, 18));
    connect(again, &QAbstractButton::clicked, this, [this] {
        if (m_controller) m_controller->showEditor();
    });
    buttons->addWidget(again);
    m_download = new KitButton(KitButton::Variant::filled, QStringLiteral("下载PPT"), inner);
    m_download->setObjectName(QStringLiteral("ppt-result-download"));
    m_download->setIcon(pageGlyphIcon(kDownloadGlyph, 18));
    m_download->setIconSize(QSize(18, 18));
    connect(m_download, &QAbstractButton::clicked, this, [this] { spawn(downloadResult()); });
    buttons->addWidget(m_download);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    outer->addWidget(inner, 1);
    m_faces->addWidget(m_result);
}

KitMenu* PptWorkspace::modeMenu() const { return m_modeMenu; }

void PptWorkspace::openModeMenu() {
    if (m_modeMenu) m_modeMenu->close();
    KitMenu::Options options;
    options.width = 96;
    options.itemHeight = 39;
    auto* menu = new KitMenu(options, this);
    menu->setObjectName(QStringLiteral("ppt-mode-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (PptMode mode : kPptModes) {
        menu->addItem(pptModeLabel(mode),
                      [this, mode] {
                          m_mode = mode;
                          m_sync.markDirty();
                      })
            ->setObjectName(QStringLiteral("ppt-mode-") + pptModeName(mode));
    }
    m_modeMenu = menu;
    const int height = int(kPptModes.size()) * options.itemHeight + 2 * options.padding;
    menu->popup(m_modeChip->mapToGlobal(QPoint(0, -height - 4)));
}

void PptWorkspace::setSettingsOpen(bool open) {
    if (m_settingsOpen == open) return;
    m_settingsOpen = open;
    m_composerHeight->animateTo(open ? composerOpenHeight : composerClosedHeight, composerMs,
                                standardEasing());
    m_sync.markDirty();
}

bool PptWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                   Qt::AltModifier | Qt::MetaModifier);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !modifiers) {
            spawn(generate());
            return true;
        }
    }
    if (watched == m_editor && event->type() == QEvent::Resize) placeComposer();
    if (watched == m_outlineBox && event->type() == QEvent::Resize) fitOutline();
    return QWidget::eventFilter(watched, event);
}

void PptWorkspace::placeComposer() {
    if (!m_editor || !m_composer) return;
    const int available = m_editor->width() - 40;
    const int width = std::min(732, std::max(0, available)) + 14;
    int height = int(std::round(m_composerHeight->value()));
    if (!m_settingsOpen && !m_composerHeight->isAnimating() && m_chips->isVisible())
        height += m_chips->heightForWidth(width - 14 - 40) + 6;
    height += 10;  // the shadow's room
    m_composer->setGeometry((m_editor->width() - width) / 2, m_editor->height() - 28 - height + 9,
                            width, height);
    m_composer->raise();
}

void PptWorkspace::fitOutline() {
    if (!m_outlineScroll || !m_outline) return;
    const int inner = std::max(120, m_outlineBox->width() - 32);
    const int wanted = m_outline->heightForWidth(inner) + 32 + 2;
    m_outlineScroll->setFixedHeight(std::clamp(wanted, 48, 260));
}

void PptWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeComposer();
}

void PptWorkspace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

void PptWorkspace::syncChips() {
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_files.size(); ++i) {
        const QString path = m_files.at(i);
        auto* chip = new FileChip(pickedFileName(path), [this, path] {
            m_files.removeOne(path);
            syncChips();
            m_sync.markDirty();
        });
        chip->setObjectName(QStringLiteral("ppt-file-chip-%1").arg(i));
        chip->removeButton()->setObjectName(QStringLiteral("ppt-file-chip-remove-%1").arg(i));
        m_chipLayout->addWidget(chip);
    }
    m_chips->setVisible(!m_files.isEmpty());
    placeComposer();
}

void PptWorkspace::sync() {
    if (!m_controller) return;
    const PptPhase phase = m_controller->phase();
    const bool running = m_controller->running();
    m_faces->setCurrentWidget(phase == PptPhase::completed ? m_result : m_editor);

    // Editor.
    m_hero->setVisible(!running);
    m_progress->setVisible(running);
    m_progressText->setText(phase == PptPhase::outlining ? QStringLiteral("正在生成大纲")
                                                         : QStringLiteral("正在生成PPT"));
    m_panel->setVisible(m_settingsOpen);
    m_closedBody->setVisible(!m_settingsOpen);
    if (m_settingsOpen) m_panel->sync();

    const QString text = m_prompt->toPlainText();
    const bool hasText = !text.trimmed().isEmpty();
    m_modeChip->setLabel(pptModeLabel(m_mode));
    m_pickFiles->setEnabled(!running);
    m_settingsToggle->setEnabled(!running);
    m_settingsToggle->setColor(m_settingsOpen ? KitColor(pageBlue())
                                              : KitColor(&AppPalette::iconMuted));
    m_counter->setText(QStringLiteral("%1/%2").arg(characterCount(text)).arg(promptLimit));

    const bool recording = m_voice->isRecording();
    const bool transcribing = m_voice->isTranscribing();
    m_recordLabel->setVisible(recording);
    m_recordCancel->setVisible(recording);
    m_recordConfirm->setVisible(recording);
    m_voiceButton->setVisible(!recording);
    m_recordLabel->setText(m_voice->recordDurationLabel());
    m_voiceButton->setEnabled(!transcribing);
    m_voiceButton->setToolTip(transcribing ? QStringLiteral("正在识别")
                                           : QStringLiteral("语音输入"));

    auto* face = static_cast<SendFace*>(m_send->child());
    face->setAsset(hasText ? QStringLiteral("assets/images/original/send.png")
                           : QStringLiteral("assets/images/original/send_disable.png"));
    const bool canSend = hasText && !running;
    if (canSend != m_send->isInteractive())
        m_send->setOnTap(canSend ? std::function<void()>([this] { spawn(generate()); })
                                 : std::function<void()>());

    // Result.
    const QString outline = m_controller->outline();
    m_outline->setText(outline);
    m_outlineBox->setVisible(!outline.isEmpty());
    fitOutline();
    m_download->setVisible(!m_controller->resultUrl().isEmpty());
    m_download->setText(m_downloading ? QStringLiteral("下载中") : QStringLiteral("下载PPT"));
    m_download->setBusy(m_downloading);
    placeComposer();
}

void PptWorkspace::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

QCoro::Task<> PptWorkspace::generate() {
    QPointer<PptController> controller = m_controller;
    if (!controller) co_return;
    const QString text = m_prompt->toPlainText().trimmed();
    if (text.isEmpty() || controller->running()) co_return;
    if (m_mode == PptMode::file && m_files.isEmpty()) {
        showMessage(QStringLiteral("文件生成模式请先上传文档"));
        co_return;
    }
    PptGenerateRequest request;
    for (const QString& path : std::as_const(m_files)) {
        std::optional<QByteArray> bytes = m_picker->readFile(path);
        if (!bytes) {
            showMessage(QStringLiteral("无法读取所选文件"));
            co_return;
        }
        request.fileBytes << std::move(*bytes);
        request.fileNames << pickedFileName(path);
    }
    request.audience = PptSettings::sentValue(m_settings.audience);
    request.scene = PptSettings::sentValue(m_settings.scene);
    request.language = PptSettings::sentValue(m_settings.language);
    request.mode = m_mode;
    request.prompt = text;
    request.slideCount = m_settings.slideCount;
    request.templateId = m_settings.selectedTemplateId;
    // The run belongs to the controller: it goes on when the page is left.
    spawn(controller->generate(std::move(request)));
}

QCoro::Task<> PptWorkspace::pickFiles() {
    QPointer<PptWorkspace> self(this);
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const QString group = QStringLiteral("文档");
    const QStringList picked = co_await picker->pickFilesOf(this, group, documentExtensions());
    if (!self || picked.isEmpty()) co_return;
    setPickedFiles(picked);
}

void PptWorkspace::setPickedFiles(const QStringList& paths) {
    m_files = paths.mid(0, maxFiles);
    syncChips();
    m_sync.markDirty();
}

QCoro::Task<> PptWorkspace::downloadResult() {
    if (!m_controller || m_downloading) co_return;
    const QString url = m_controller->resultUrl().trimmed();
    if (url.isEmpty()) co_return;
    QPointer<PptWorkspace> self(this);
    FileDownloadService* downloads = m_downloads;
    m_downloading = true;
    m_sync.markDirty();
    showMessage(QStringLiteral("PPT下载中..."));
    const QString name = QStringLiteral("VorlaneAI-%1.pptx").arg(m_clock());
    try {
        if (!downloads) throw StateException(QStringLiteral("No download service."));
        const DownloadedFile file = co_await downloads->downloadAndOpen(url, name);
        if (self)
            showMessage(file.reused ? QStringLiteral("已打开下载文件")
                                    : QStringLiteral("PPT已保存到下载目录"));
    } catch (...) {
        if (self) showMessage(QStringLiteral("PPT下载失败，请稍后重试"));
    }
    if (!self) co_return;
    m_downloading = false;
    m_sync.markDirty();
}

QCoro::Task<> PptWorkspace::uploadCustomTemplate() {
    QPointer<PptController> controller = m_controller;
    if (!controller || controller->uploadingTemplate()) co_return;
    QPointer<PptWorkspace> self(this);
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const QString group = QStringLiteral("PPT模板");
    const QStringList extensions{QStringLiteral("ppt"), QStringLiteral("pptx")};
    const std::optional<QString> path = co_await picker->pickFile(this, group, extensions);
    if (!self || !path || !controller) co_return;
    std::optional<QByteArray> bytes = picker->readFile(*path);
    if (!bytes) {
        showMessage(QStringLiteral("无法读取所选文件"));
        co_return;
    }
    const bool uploaded =
        co_await controller->uploadCustomTemplate(std::move(*bytes), pickedFileName(*path));
    if (!self || !uploaded) co_return;
    m_settings.customTab = true;
    showMessage(QStringLiteral("自定义模板上传完成"));
    m_sync.markDirty();
}

QCoro::Task<> PptWorkspace::downloadCustomTemplate(PptTemplateItem item) {
    QPointer<PptController> controller = m_controller;
    if (!controller || m_downloading) co_return;
    QPointer<PptWorkspace> self(this);
    FileDownloadService* downloads = m_downloads;
    m_downloading = true;
    m_sync.markDirty();
    const QString url = co_await controller->downloadCustomTemplate(item);
    if (!url.isEmpty() && self) {
        try {
            if (!downloads) throw StateException(QStringLiteral("No download service."));
            const QString name = item.name + QStringLiteral(".pptx");
            co_await downloads->downloadAndOpen(url, name);
            if (self) showMessage(QStringLiteral("模板已保存到下载目录"));
        } catch (...) {
            if (self) showMessage(QStringLiteral("模板下载失败，请稍后重试"));
        }
    }
    if (!self) co_return;
    m_downloading = false;
    m_sync.markDirty();
}

QCoro::Task<> PptWorkspace::renameCustomTemplate(PptTemplateItem item) {
    QPointer<PptController> controller = m_controller;
    if (!controller) co_return;
    KitTextInputSetup setup;
    setup.title = QStringLiteral("重命名模板");
    setup.hint = QStringLiteral("模板名称");
    setup.text = item.name;
    setup.maxCharacters = 100;
    setup.accept = KitTextInputSetup::Accept::asTyped;
    setup.keys.dialog = QStringLiteral("ppt-rename-dialog");
    setup.keys.title = QStringLiteral("ppt-rename-title");
    setup.keys.field = QStringLiteral("ppt-rename-field");
    setup.keys.cancel = QStringLiteral("ppt-rename-cancel");
    setup.keys.confirm = QStringLiteral("ppt-rename-confirm");
    const std::optional<QString> name = co_await showKitTextInputDialog(this, std::move(setup));
    if (!controller || !name || name->trimmed().isEmpty()) co_return;
    co_await controller->renameCustomTemplate(item, *name);
}

QCoro::Task<> PptWorkspace::deleteCustomTemplate(PptTemplateItem item) {
    QPointer<PptController> controller = m_controller;
    if (!controller) co_return;
    QPointer<PptWorkspace> self(this);
    const bool confirmed = co_await showAppConfirmDialog(
        this, QStringLiteral("删除模板"),
        QStringLiteral("确定要删除“") + item.name + QStringLiteral("”吗？"),
        QStringLiteral("删除"));
    if (!confirmed || !controller) co_return;
    co_await controller->deleteCustomTemplate(item);
    if (!self) co_return;
    if (m_settings.selectedTemplateId == item.id) m_settings.selectedTemplateId.reset();
    m_sync.markDirty();
}

}  // namespace vorlane
