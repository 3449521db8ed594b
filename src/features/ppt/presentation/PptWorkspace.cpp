/*
 * Builds the slides page as a stack of two faces, an editor and a result, and lets sync() show the
 * one that fits the controller's phase. Changes in the controller, the composer or the voice input
 * only mark m_sync dirty, and sync() then reads the whole state again. The buttons start
 * coroutines through spawn(), which take their input from m_composer and m_settings and hand the
 * work to the controller, the picker or the download service. After a suspension they test a
 * QPointer before touching the page or the controller, since either may be gone by then. Deck and
 * template downloads share m_downloading, so one excludes the other.
 */
#include "features/ppt/presentation/PptWorkspace.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "media/VoiceInput.h"
#include "media/VoiceRecorder.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextInputDialog.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

constexpr QChar kPresentationGlyph{0xE4AE};
constexpr QChar kPlusGlyph{0xE13D};
constexpr QChar kDownloadGlyph{0xE0B2};

// The value reads as 0xAARRGGBB: alpha FF is opaque, then red 24, green 119, blue 242. It is a
// constant, so the hero keeps this blue whatever the palette says.
QColor pageBlue() { return QColor::fromRgba(0xFF1877F2); }

// A free coroutine keeps its parameters in its own frame, so the recording and the guarded pointer
// stay valid after the lambda that called it has returned. A controller that is already gone
// becomes a StateException, which reaches whoever awaits the task.
QCoro::Task<QString> transcribeWith(QPointer<PptController> controller, QByteArray bytes) {
    if (!controller) throw StateException(QStringLiteral("No slides studio."));
    co_return co_await controller->transcribeAudio(std::move(bytes));
}

// The list is built at the first call and lives until the program ends, so pickFiles() can pass
// the reference into a call it then waits on.
const QStringList& documentExtensions() {
    static const QStringList e{QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                               QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("ppt"),
                               QStringLiteral("pptx")};
    return e;
}

}  // namespace

// The order of the body matters. m_faces must exist before the two build functions add their pages
// to it, and m_composer must exist before the voice input, whose callbacks read and write the
// prompt through it. A null controller is accepted: the page is built, but nothing is loaded and
// sync() leaves the widgets as they are.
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
    // Captures a copy of the QPointer rather than `this`, so a transcription asks whether the
    // controller still lives without needing the page.
    voice.transcribe = [source = m_controller](QByteArray bytes) {
        return transcribeWith(source, std::move(bytes));
    };
    voice.showMessage = [this](const QString& text) { showMessage(text); };
    voice.text = [this] { return m_composer->text(); };
    voice.setText = [this](const QString& text) { m_composer->setPromptText(text); };
    if (environment.voiceFolder) voice.folder = environment.voiceFolder;
    if (environment.recorder) voice.recorder = environment.recorder();
    m_voice = new VoiceInput(std::move(voice), this);
    m_composer->setVoice(m_voice);
    connect(m_voice, &VoiceInput::changed, this, [this] { m_sync.markDirty(); });

    if (m_controller) {
        connect(m_controller, &PptController::changed, this, [this] { m_sync.markDirty(); });
        spawn(m_controller->load());
    }
    // A direct call instead of markDirty(), so the right face and texts are in place before the
    // constructor returns rather than at a later turn of the event loop.
    sync();
}

QString PptWorkspace::title() { return QStringLiteral("PPT员工"); }

PptWorkspace::~PptWorkspace() {
    // Child widgets first, so that a focus change during destruction reaches nothing here.
    if (m_composer) m_composer->disconnect(this);
    // Done here, while the composer still exists, because the voice input's callbacks go through
    // m_composer and `this`. Both objects are children of the page and are deleted only after this
    // body, in the base destructor.
    if (m_voice) m_voice->dispose();
}

// Hero and progress note sit in the same column, and sync() shows exactly one of them. The
// composer is a child of the editor but is not added to the column: placeComposer() sets its
// geometry by hand, so it can grow over the content without pushing it up.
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

    // The panel's actions come back to the page because they need its dialogs, picker and download
    // service. Each one that runs longer is a coroutine taking its template by value, so the item
    // outlives the reference passed in here.
    PptSettingsPanel::Actions actions;
    actions.close = [this] { setSettingsOpen(false); };
    actions.upload = [this] { spawn(uploadCustomTemplate()); };
    actions.download = [this](const PptTemplateItem& item) { spawn(downloadCustomTemplate(item)); };
    actions.rename = [this](const PptTemplateItem& item) { spawn(renameCustomTemplate(item)); };
    actions.remove = [this](const PptTemplateItem& item) { spawn(deleteCustomTemplate(item)); };
    // The composer receives the address of the page's own m_settings, the same object generate()
    // reads when it fills the request.
    m_composer = new PptComposer(m_controller, &m_settings, std::move(actions), m_editor);
    connect(m_composer, &PptComposer::changed, this, [this] { m_sync.markDirty(); });
    connect(m_composer, &PptComposer::heightChanged, this, &PptWorkspace::placeComposer);
    connect(m_composer, &PptComposer::submitRequested, this, [this] { spawn(generate()); });
    connect(m_composer, &PptComposer::pickRequested, this, [this] { spawn(pickFiles()); });
    m_faces->addWidget(m_editor);
    // The composer's place depends on the editor's size, which the stack sets; eventFilter()
    // catches that resize.
    m_editor->installEventFilter(this);
}

// The stretches above and below the content keep it centred vertically, and the inner widget stops
// growing at 760 px. The outline text, its box and the download button are filled in or hidden by
// sync(), so nothing here depends on a finished deck.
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
    auto* muted = new KitCard(m_outlineBox);
    muted->setRadius(8);
    muted->setFill(&AppPalette::surfaceMuted);
    muted->setBorder(KitColor());
    auto* mutedColumn = new QVBoxLayout(muted);
    mutedColumn->setContentsMargins(0, 0, 0, 0);
    m_outline = new KitText(QString(), 14, QFont::Normal, &AppPalette::textPrimary);
    m_outline->setObjectName(QStringLiteral("ppt-result-outline"));
    // Plain text keeps an outline that contains tags or other markup from being interpreted as
    // rich text; it appears as it was written.
    m_outline->setTextFormat(Qt::PlainText);
    m_outline->setWordWrap(true);
    m_outline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The 16 px margins on each side make up the 32 px that fitOutline() takes off the width and
    // adds to the height. Change them together.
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
    again->setIcon(KitGlyph::icon(kPlusGlyph, 18, Qt::black));
    again->setIconSize(QSize(18, 18));
    // Only the controller is told. The stack is not switched here, because sync() chooses the face
    // from the phase and would otherwise undo it.
    connect(again, &QAbstractButton::clicked, this, [this] {
        if (m_controller) m_controller->showEditor();
    });
    buttons->addWidget(again);
    m_download = new KitButton(KitButton::Variant::filled, QStringLiteral("下载PPT"), inner);
    m_download->setObjectName(QStringLiteral("ppt-result-download"));
    m_download->setIcon(KitGlyph::icon(kDownloadGlyph, 18, Qt::black));
    m_download->setIconSize(QSize(18, 18));
    connect(m_download, &QAbstractButton::clicked, this, [this] { spawn(downloadResult()); });
    buttons->addWidget(m_download);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    outer->addWidget(inner, 1);
    m_faces->addWidget(m_result);
}

KitMenu* PptWorkspace::modeMenu() const { return m_composer->modeMenu(); }

void PptWorkspace::openModeMenu() { m_composer->openModeMenu(); }

void PptWorkspace::setSettingsOpen(bool open) { m_composer->setSettingsOpen(open); }

// Watches the two widgets whose own size decides a layout done by hand. The event is passed on to
// the base, so both widgets still handle their resize normally.
bool PptWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::Resize) placeComposer();
    if (watched == m_outlineBox && event->type() == QEvent::Resize) fitOutline();
    return QWidget::eventFilter(watched, event);
}

void PptWorkspace::placeComposer() {
    if (!m_editor || !m_composer) return;
    // 40 is the column's left and right margin of 20 px each. With an editor 1000 px wide, 960 are
    // available and the body is capped at 732; at 500 px it gets 460. The shadow's room is added
    // outside that, so the visible body keeps the limit.
    const int available = m_editor->width() - 40;
    const int width = std::min(732, std::max(0, available)) + 2 * PptComposer::shadowSide;
    const int height = m_composer->wantedHeight(width);
    // 28 px from the bottom, with the shadow's room reaching into it.
    m_composer->setGeometry((m_editor->width() - width) / 2, m_editor->height() - 28 - height + 9,
                            width, height);
    m_composer->raise();
}

// The text is measured at the width it will wrap to, then the height is held between 48 and 260
// px. In a box 700 px wide the text gets 668; if it needs 150 px there, the view becomes 184 high,
// while 400 px would give 434 and is cut to 260, with the rest reached by scrolling. The floor of
// 120 keeps the measurement usable while the box is still very narrow.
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

// Derives every visible state from the controller, the composer and m_downloading, so it can run
// at any time and any number of times with the same result. Code that changes one of these needs
// only to mark m_sync dirty.
void PptWorkspace::sync() {
    if (!m_controller) return;
    const PptPhase phase = m_controller->phase();
    const bool running = m_controller->running();
    m_faces->setCurrentWidget(phase == PptPhase::completed ? m_result : m_editor);

    // Editor.
    m_hero->setVisible(!running);
    m_progress->setVisible(running);
    // Any phase other than outlining gets the second text; it is seen only while the controller is
    // running, since the note is hidden otherwise.
    m_progressText->setText(phase == PptPhase::outlining ? QStringLiteral("正在生成大纲")
                                                         : QStringLiteral("正在生成PPT"));
    m_composer->sync(running);

    // Result.
    const QString outline = m_controller->outline();
    m_outline->setText(outline);
    m_outlineBox->setVisible(!outline.isEmpty());
    // New text can need another height although the box keeps its width, and then no resize event
    // would trigger the fitting.
    fitOutline();
    m_download->setVisible(!m_controller->resultUrl().isEmpty());
    m_download->setText(m_downloading ? QStringLiteral("下载中") : QStringLiteral("下载PPT"));
    m_download->setBusy(m_downloading);
    // Comes after the composer's sync, which may have changed the height it wants.
    placeComposer();
}

// Replace mode lets an outcome take the place of the notice before it, such as the one shown when
// a download starts.
void PptWorkspace::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

// Checks the input, reads the documents and hands one complete request to the controller. Nothing
// is awaited here, so the page cannot vanish halfway and needs no guard. A blank prompt or a run
// already in progress ends it silently, in file mode too.
QCoro::Task<> PptWorkspace::generate() {
    QPointer<PptController> controller = m_controller;
    if (!controller) co_return;
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || controller->running()) co_return;
    const QStringList files = m_composer->files();
    // Only file mode insists on a document; in another mode the picked files are still sent along
    // if there are some.
    if (m_composer->mode() == PptMode::file && files.isEmpty()) {
        showMessage(QStringLiteral("文件生成模式请先上传文档"));
        co_return;
    }
    PptGenerateRequest request;
    for (const QString& path : files) {
        // One unreadable file stops the whole request before anything is sent, so a deck is not
        // made from part of the documents.
        std::optional<QByteArray> bytes = m_picker->readFile(path);
        if (!bytes) {
            showMessage(QStringLiteral("无法读取所选文件"));
            co_return;
        }
        // Bytes and names are parallel lists: the entry at one index in both belongs to the same
        // file, so they must be appended together.
        request.fileBytes << std::move(*bytes);
        request.fileNames << pickedFileName(path);
    }
    request.audience = PptSettings::sentValue(m_settings.audience);
    request.scene = PptSettings::sentValue(m_settings.scene);
    request.language = PptSettings::sentValue(m_settings.language);
    request.mode = m_composer->mode();
    request.prompt = text;
    request.slideCount = m_settings.slideCount;
    request.templateId = m_settings.selectedTemplateId;
    // The run belongs to the controller: it goes on when the page is left.
    spawn(controller->generate(std::move(request)));
}

// The local shared_ptr keeps the picker alive for the length of the dialog even if the page is
// destroyed. An empty choice leaves the earlier documents in place, while a new one replaces them.
QCoro::Task<> PptWorkspace::pickFiles() {
    QPointer<PptWorkspace> self(this);
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const QString group = QStringLiteral("文档");
    const QStringList picked = co_await picker->pickFilesOf(this, group, documentExtensions());
    if (!self || picked.isEmpty()) co_return;
    setPickedFiles(picked);
}

void PptWorkspace::setPickedFiles(const QStringList& paths) { m_composer->setFiles(paths); }

QCoro::Task<> PptWorkspace::downloadResult() {
    if (!m_controller || m_downloading) co_return;
    const QString url = m_controller->resultUrl().trimmed();
    if (url.isEmpty()) co_return;
    QPointer<PptWorkspace> self(this);
    FileDownloadService* downloads = m_downloads;
    // Set before the first suspension, so a second click finds the flag and returns.
    m_downloading = true;
    m_sync.markDirty();
    showMessage(QStringLiteral("PPT下载中..."));
    // The clock's milliseconds make the name: 1700000000000 gives VorlaneAI-1700000000000.pptx.
    const QString name = QStringLiteral("VorlaneAI-%1.pptx").arg(m_clock());
    try {
        // Thrown inside the try so that an absent service ends in the same failure message as a
        // failed download.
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

// Picks one presentation, reads it and passes it to the controller. Cancelling ends quietly, and
// so does an upload that reports false; only success switches m_settings to the custom tab.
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

// Works in two steps: the controller turns the template into an address, then the service fetches
// it. An empty address skips the download without a message from here, yet still reaches the end
// where the flag is released.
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

// After the dialog only the controller is used, so that is the one pointer tested. The trimmed
// name serves just to reject blank input; a name typed as " Q3 " is passed on with its spaces.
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
    // Without this, the next generate() would still send the id of the template just removed. It
    // runs after the controller's call has returned, so an exception there leaves the selection
    // alone.
    if (m_settings.selectedTemplateId == item.id) m_settings.selectedTemplateId.reset();
    m_sync.markDirty();
}

}  // namespace vorlane
