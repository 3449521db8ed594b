/*
 * Runs the image or video creation page: it keeps the user's inputs in one editor state, turns
 * them into a job request, and shows the job the controller reports. Composer callbacks change
 * m_editor and call rebuild(), while controller signals call jobChanged(); both just set a dirty
 * flag. A later sync() brings the widgets up to date, job side first, then the composer, then the
 * layout. Picking files, polishing the prompt and browsing materials are coroutines that take a
 * guard from m_scope before waiting and check it before touching the page again. Warnings appear
 * as a toast owned by the top-level window, so the page has to take it down itself.
 */
#include "features/employees/presentation/GenerationWorkspace.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "features/employees/presentation/GenerationHero.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationProgressNotice.h"
#include "features/employees/presentation/MaterialLibraryDialog.h"
#include "features/employees/presentation/SiblingShadow.h"
#include "media/VoiceInput.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include <algorithm>
#include <chrono>

namespace vorlane {

namespace {

using namespace std::chrono_literals;

// These two labels are also the stored values of m_editor.videoMode. startGeneration() compares
// against them and maps them to the request's own mode names, so changing the wording here changes
// the state value too.
const QString kFirstLast = QStringLiteral("首尾帧");
const QString kReference = QStringLiteral("参考图");
// Offsets inside m_body, so they count from below the header rather than from the top of the page.
constexpr int kNoticeTop = 224;
constexpr int kHeroTop = 10;
constexpr int kComposerSide = 20;
constexpr int kComposerBottom = 28;
constexpr int kComposerTop = 12;  // the least room above a composer cut to a short window

const QStringList kPictureTypes = {"jpg", "jpeg", "png", "webp", "gif", "bmp"};
const QStringList kClipTypes = {"mp4", "mov", "webm", "m4v", "avi"};

// The composer's soft shadow, a sibling just under it: the composer clips its own contents to
// its rounded box, so it cannot draw outside it. It follows the composer's place and height.
class ComposerShadow : public SiblingShadow {
public:
    // Room for the widest layer painted below. With i = 6 it reaches 6 px to each side, 3 px above
    // and 9 px below the composer, which fits within 8, 6, 8 and 12. A larger spread or drop needs
    // more room or it is cut off.
    static constexpr QMargins room{8, 6, 8, 12};

    explicit ComposerShadow(QWidget* composer) : SiblingShadow(composer, room) {
        setObjectName(QStringLiteral("generation-composer-shadow"));
        follow();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(room));
        const qreal r = GenerationComposer::radius;
        // Six nearly transparent layers overlap to make a soft edge. Just outside the left or
        // right edge all six cover a pixel, for an alpha of about 24 of 255; 6 px out only the
        // largest does, for 4. The + 3 shifts every layer down, and the corner radius grows with i
        // so that the curves stay parallel.
        for (int i = 6; i >= 1; --i) {
            QPainterPath layer;
            layer.addRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), r + i, r + i);
            painter.fillPath(layer, QColor(0, 0, 0, 4));
        }
    }
};

}  // namespace

// ---- page ----

GenerationWorkspace::GenerationWorkspace(GenerationKind kind, GenerationController* controller,
                                         FileDownloadService* downloads,
                                         std::function<void()> onToggleSidebar, bool sidebarVisible,
                                         QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_kind(kind),
      m_controller(controller),
      m_downloads(downloads),
      m_picker(defaultComposerFilePicker()),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("generation-workspace"));
    // Starting choices for a new page. Ratio, quality, duration, sound and mode outlive a started
    // job, because startGeneration() clears just the prompt, the picked files and the open
    // settings panel.
    m_editor.isVideo = isVideo();
    m_editor.ratio = isVideo() ? QStringLiteral("16:9") : QStringLiteral("1:1");
    m_editor.quality = isVideo() ? QStringLiteral("普清480p") : QStringLiteral("1K");
    m_editor.durationSeconds = 4;
    m_editor.generateAudio = true;
    m_editor.videoMode = kFirstLast;

    header()->setTitle(title(m_kind));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("generation-body"));
    m_composer = new GenerationComposer(isVideo(), m_body);
    new ComposerShadow(m_composer);

    GenerationComposerCallbacks callbacks;
    callbacks.onPickReferenceImage = [this] { spawn(pickReferenceImage()); };
    callbacks.onRemoveReferenceImage = [this] { removeReferenceImage(); };
    callbacks.onPickLastFrameImage = [this] { spawn(pickLastFrameImage()); };
    callbacks.onRemoveLastFrameImage = [this] { removeLastFrameImage(); };
    callbacks.onPickReferenceVideo = [this] { spawn(pickReferenceVideo()); };
    callbacks.onRemoveReferenceVideo = [this] { removeReferenceVideo(); };
    callbacks.onSelectVideoMode = [this](const QString& mode) { selectVideoMode(mode); };
    callbacks.onManageMaterials = [this] { spawn(manageMaterials()); };
    callbacks.onToggleAudio = [this] {
        m_editor.generateAudio = !m_editor.generateAudio;
        rebuild();
    };
    callbacks.onToggleSettings = [this] {
        m_editor.settingsOpen = !m_editor.settingsOpen;
        rebuild();
    };
    callbacks.onRatioChanged = [this](const QString& ratio) {
        m_editor.ratio = ratio;
        rebuild();
    };
    callbacks.onQualityChanged = [this](const QString& quality) {
        m_editor.quality = quality;
        rebuild();
    };
    callbacks.onDurationChanged = [this](int seconds) {
        m_editor.durationSeconds = seconds;
        rebuild();
    };
    callbacks.onOptimizePrompt = [this] { spawn(optimizePrompt()); };
    callbacks.onGenerate = [this] { startGeneration(); };
    // m_voice is created further down. The lambdas capture the page and read the pointer when
    // called, so they must not run before the constructor has set it.
    callbacks.onStartVoice = [this] { spawn(m_voice->startVoice()); };
    callbacks.onCancelVoice = [this] { spawn(m_voice->cancelVoice()); };
    callbacks.onConfirmVoice = [this] { spawn(m_voice->confirmVoice()); };
    m_composer->setCallbacks(std::move(callbacks));
    // Goes straight to the layout instead of through sync(), so the composer's place follows a
    // height change at once and its bottom edge stays put.
    connect(m_composer, &GenerationComposer::heightChanged, this, &GenerationWorkspace::layoutBody);
    // The send button follows the text.
    connect(m_composer->promptField(), &QPlainTextEdit::textChanged, this,
            &GenerationWorkspace::rebuild);

    VoiceInput::Options voice;
    voice.filePrefix = QStringLiteral("generation_voice_");
    // The voice input keeps this function, and the controller may go away first, so it is held
    // weakly and tested at each call. The lambda is not itself a coroutine: the exception leaves
    // the call directly, not through a returned task.
    const QPointer<GenerationController> owner = m_controller;
    voice.transcribe = [owner](QByteArray bytes) -> QCoro::Task<QString> {
        if (!owner) throw StateException(QStringLiteral("no controller"));
        return owner->transcribeAudio(std::move(bytes));
    };
    voice.showMessage = [this](const QString& text) { showWarning(text); };
    voice.text = [this] { return m_composer->promptText(); };
    // setPlainText() puts the cursor back at the start, so it is moved to the end for the user to
    // go on typing after the dictated text. The change also fires textChanged, which marks the
    // composer for a new sync.
    voice.setText = [this](const QString& text) {
        KitTextArea* field = m_composer->promptField();
        field->setPlainText(text);
        field->moveCursor(QTextCursor::End);
        field->setFocus();
    };
    m_voice = new VoiceInput(std::move(voice), this);
    connect(m_voice, &VoiceInput::changed, this, &GenerationWorkspace::rebuild);

    // The page also works without a controller: syncJob() then finds no job and shows the hero,
    // and startGeneration() stops after its input checks.
    if (m_controller) {
        connect(m_controller, &GenerationController::jobsReset, this, [this](GenerationKind kind) {
            if (kind == m_kind) jobChanged();
        });
        connect(m_controller, &GenerationController::jobChanged, this,
                [this](GenerationKind kind, const QString& id) {
                    if (kind == m_kind && m_controller->activeJobIdFor(kind) == id) jobChanged();
                });
        connect(m_controller, &GenerationController::pageChanged, this,
                [this](GenerationKind kind) {
                    if (kind == m_kind) jobChanged();
                });
    }
    // Both dirty flags start out true, so the first sync sets up the job side and the composer. It
    // has to come last, since syncing reads m_composer and m_voice.
    m_sync.markDirty();
    m_sync.flush();
}

QString GenerationWorkspace::title(GenerationKind kind) {
    return kind == GenerationKind::video ? QStringLiteral("视频员工") : QStringLiteral("图片员工");
}

GenerationWorkspace::~GenerationWorkspace() {
    // Ended before anything is torn down, so that a coroutine still waiting finds its guard false
    // when it resumes and leaves without touching the page.
    m_scope.end();
    m_warningTimer.cancel();
    // The toast is a child of the window, not of this page. Left alone it would outlive the page,
    // with a close callback that still points here.
    delete m_toast;
    // The prompt may hold the focus: its focus-out must not reach a half-destroyed page.
    m_composer->promptField()->disconnect(this);
    // Cut off before dispose(), so that no changed signal sent while the voice input shuts down
    // can call rebuild() on a page being destroyed.
    m_voice->disconnect(this);
    m_voice->dispose();
}

// pick() takes its own reference to the picker when it starts, so a swap affects the next pick and
// not one whose dialog is already open. With a null picker, pick() does nothing.
void GenerationWorkspace::setFilePicker(std::shared_ptr<ComposerFilePicker> picker) {
    m_picker = std::move(picker);
}

// isHidden() reads the view's own flag, so the answer is right even while the page itself is not
// on screen. The job view is tested first because it takes the place of the whole editor.
QString GenerationWorkspace::shownForm() const {
    if (m_jobView && !m_jobView->isHidden()) return QStringLiteral("result");
    return m_notice ? QStringLiteral("progress") : QStringLiteral("editor");
}

void GenerationWorkspace::rebuild() {
    m_editorDirty = true;
    m_sync.markDirty();
}

void GenerationWorkspace::jobChanged() {
    m_jobDirty = true;
    m_sync.markDirty();
}

// The order matters: syncJob() may set m_editorDirty when generating starts or stops, and the
// composer then picks that up in the same pass. Each flag is cleared before its work, so a change
// raised during the work is kept and not lost. The layout runs every time because syncJob() may
// just have created a widget that has no place yet.
void GenerationWorkspace::sync() {
    if (m_jobDirty) {
        m_jobDirty = false;
        syncJob();
    }
    if (m_editorDirty) {
        m_editorDirty = false;
        syncComposer();
    }
    layoutBody();
}

// Picks one of three forms. An active job that is not generating in the foreground gives the
// result view, foreground generating gives the notice above the composer, and neither gives the
// hero above the composer. Widgets of the other forms are deleted and their pointers nulled, since
// layoutBody() and shownForm() test those pointers.
void GenerationWorkspace::syncJob() {
    std::optional<GenerationJob> job;
    bool generating = false;
    if (m_controller) {
        job = m_controller->activeJobFor(m_kind);
        generating = m_controller->isForegroundGenerating(m_kind);
    }
    const bool showResult = job && !generating;
    if (showResult) {
        if (!m_jobView) {
            m_jobView = new GenerationJobView(m_downloads, m_body);
        }
        GenerationResult result;
        result.isVideo = isVideo();
        result.phase = job->phase;
        result.prompt = job->prompt;
        result.ratio = job->ratio;
        result.mediaAsset = job->mediaAsset;
        result.mediaUrl = job->mediaUrl;
        // An empty m_shownResult differs from any result, so a fresh view is always filled. After
        // that, a report that changes none of these fields leaves the view, and whatever it is
        // playing, alone.
        if (m_shownResult != result) {
            m_jobView->setResult(result);
            m_shownResult = result;
        }
        m_jobView->show();
        // Hidden and not deleted, so the prompt text is still there when the editor comes back.
        m_composer->hide();
        delete m_hero;
        m_hero = nullptr;
        delete m_notice;
        m_notice = nullptr;
    } else {
        // The result view goes with its player; a later result gets a fresh one.
        delete m_jobView;
        m_jobView = nullptr;
        // Forgotten together with the view; otherwise an equal result shown later would be skipped
        // and the new view would stay empty.
        m_shownResult.reset();
        if (generating) {
            delete m_hero;
            m_hero = nullptr;
            // Created once per run and kept; later reports just pass on the phase. The explicit
            // show() is needed because a child added to a parent that is already visible stays
            // hidden until shown.
            if (!m_notice) {
                m_notice = new GenerationProgressNotice(
                    isVideo(), job ? job->phase : GenerationPhase::generating, true, m_body);
                m_notice->show();
            }
            m_notice->setPhase(job ? job->phase : GenerationPhase::generating);
        } else {
            delete m_notice;
            m_notice = nullptr;
            if (!m_hero) {
                m_hero = new GenerationHero(isVideo(), m_body);
                m_hero->show();
            }
        }
        m_composer->show();
    }
    // The composer is set again just when this value flips. Setting the flag without markDirty()
    // is enough, because sync() tests it right after this method returns.
    if (m_editor.generating != generating) {
        m_editor.generating = generating;
        m_editorDirty = true;
    }
}

// Voice state is copied in here and not when it changes, so these three fields of m_editor are as
// fresh as the last composer sync.
void GenerationWorkspace::syncComposer() {
    m_editor.recording = m_voice->isRecording();
    m_editor.transcribing = m_voice->isTranscribing();
    m_editor.recordDurationLabel = m_voice->recordDurationLabel();
    m_composer->setState(m_editor);
}

// Places everything by hand; the page uses no layout object. It runs after each sync, on resize
// and when the composer's height changes, so it has to cope with any of the optional widgets being
// absent.
void GenerationWorkspace::layoutBody() {
    const int top = WorkspaceHeader::headerHeight;
    header()->setGeometry(0, 0, width(), top);
    m_body->setGeometry(0, top, width(), std::max(0, height() - top));
    const int w = m_body->width();
    const int h = m_body->height();
    if (m_jobView) m_jobView->setGeometry(0, 0, w, h);
    if (m_hero) {
        const QSize size = m_hero->sizeHint();
        m_hero->setGeometry((w - size.width()) / 2, kHeroTop, size.width(), size.height());
    }
    if (m_notice) {
        const int noticeHeight = m_notice->sizeHint().height();
        m_notice->setGeometry(0, kNoticeTop, w, noticeHeight);
    }
    // Centred, at most 732 px wide, with 20 px kept free on each side. A body 1000 px wide gives
    // 732 at x = 134; one 600 px wide gives 560 at x = 20.
    const int composerWidth = std::max(0, std::min(composerMaxWidth, w - 2 * kComposerSide));
    // A window too short for the open settings panel keeps the composer's top in view; the
    // panel then scrolls.
    const int composerHeight =
        std::min(m_composer->currentHeight(),
                 std::max(m_composer->collapsedHeight(), h - kComposerBottom - kComposerTop));
    // The bottom edge is fixed and the composer grows upwards. In a body 500 px high, a composer
    // that wants 520 is cut to 500 - 28 - 12 = 460 and starts at y = 12, provided its collapsed
    // height is no more than 460.
    m_composer->setGeometry((w - composerWidth) / 2, h - kComposerBottom - composerHeight,
                            composerWidth, composerHeight);
    // The hero, the notice and the job view may have been created after the composer, which would
    // stack them above it where they overlap.
    m_composer->raise();
}

void GenerationWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBody();
}

void GenerationWorkspace::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).background);
}

// ---- operations ----

void GenerationWorkspace::startGeneration() {
    // Each check that fails shows its warning and returns before anything is cleared, so the user
    // can correct the input and try again.
    const QString prompt = m_composer->promptText().trimmed();
    if (prompt.isEmpty()) {
        showWarning(isVideo() ? QStringLiteral("请先输入视频提示词")
                              : QStringLiteral("请先输入图片提示词"));
        return;
    }
    // A picture counts whether it came from disk as bytes or from the material library as a URL.
    // In first and last frame mode it is the required opening picture; the last frame is not
    // checked and may be absent.
    const bool hasPicture = m_editor.referenceImageBytes || m_editor.referenceImageUrl;
    if (isVideo() && m_editor.videoMode == kFirstLast && !hasPicture) {
        showWarning(QStringLiteral("请上传开头画面"));
        return;
    }
    // Reference mode is satisfied by either a picture or a clip, from either source.
    if (isVideo() && m_editor.videoMode == kReference && !hasPicture &&
        !m_editor.referenceVideoBytes && !m_editor.referenceVideoUrl) {
        showWarning(QStringLiteral("请上传参考图片或参考视频"));
        return;
    }
    if (!m_controller) return;
    GenerationRequest request;
    request.prompt = prompt;
    request.ratio = m_editor.ratio;
    request.quality = m_editor.quality;
    request.durationSeconds = m_editor.durationSeconds;
    request.generateAudio = m_editor.generateAudio;
    request.mode = m_editor.videoMode == kReference ? QStringLiteral("reference")
                                                    : QStringLiteral("first_last_frame");
    request.referenceImageBytes = m_editor.referenceImageBytes;
    request.referenceImageUrl = m_editor.referenceImageUrl;
    request.lastFrameBytes = m_editor.lastFrameImageBytes;
    request.referenceVideoBytes = m_editor.referenceVideoBytes;
    request.referenceVideoName = m_editor.referenceVideoName;
    request.referenceVideoUrl = m_editor.referenceVideoUrl;
    m_controller->start(m_kind, std::move(request));
    // The request holds its own copies, so the editor can be emptied now.
    KitTextArea* field = m_composer->promptField();
    field->clear();
    field->clearFocus();
    m_editor.referenceImageBytes.reset();
    m_editor.referenceImageName.reset();
    m_editor.referenceImageUrl.reset();
    m_editor.lastFrameImageBytes.reset();
    m_editor.lastFrameImageName.reset();
    m_editor.referenceVideoBytes.reset();
    m_editor.referenceVideoName.reset();
    m_editor.referenceVideoUrl.reset();
    m_editor.settingsOpen = false;
    rebuild();
}

QCoro::Task<> GenerationWorkspace::optimizePrompt() {
    const QString prompt = m_composer->promptText().trimmed();
    if (prompt.isEmpty()) {
        showWarning(QStringLiteral("请先输入提示词后再润色"));
        co_return;
    }
    // One polish at a time: a second call while the first is waiting ends here.
    if (m_editor.polishing || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<GenerationController> controller = m_controller;
    m_editor.polishing = true;
    rebuild();
    QString polished;
    // The failure is noted and handled after the try block, so that success and failure both pass
    // the guard check before any member is touched.
    bool failed = false;
    try {
        polished = co_await controller->polish(m_kind, prompt);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    m_editor.polishing = false;
    if (failed) {
        showWarning(QStringLiteral("提示词润色失败，请稍后重试"));
        rebuild();
        co_return;
    }
    KitTextArea* field = m_composer->promptField();
    field->setPlainText(polished);
    field->moveCursor(QTextCursor::End);
    rebuild();
}

QCoro::Task<> GenerationWorkspace::manageMaterials() {
    if (!m_controller) co_return;
    const auto guard = m_scope.guard();
    // Empty when the dialog closes without a choice, in which case the editor stays as it was.
    const std::optional<StorageFileDto> file =
        co_await showMaterialLibrary(this, m_controller, m_picker);
    if (!guard || !file) co_return;
    if (file->isVideo()) {
        // A clip belongs to reference mode: selectVideoMode() drops it on leaving that mode, so
        // choosing one switches the mode as well.
        m_editor.videoMode = kReference;
        m_editor.referenceVideoBytes.reset();
        m_editor.referenceVideoName = file->fileName;
        m_editor.referenceVideoUrl = file->fileUrl;
    } else {
        // Bytes and URL are alternatives for the same slot. Setting one clears the other here and
        // in pick(), so a request does not carry two sources for one picture.
        m_editor.referenceImageBytes.reset();
        m_editor.referenceImageName = file->fileName;
        m_editor.referenceImageUrl = file->fileUrl;
    }
    m_editor.settingsOpen = false;
    rebuild();
}

void GenerationWorkspace::selectVideoMode(const QString& mode) {
    // Choosing the current mode again must not close the settings panel or clear anything.
    if (mode == m_editor.videoMode) return;
    m_editor.videoMode = mode;
    m_editor.settingsOpen = false;
    // Each mode drops the input that belongs to the other: the last frame on entering reference
    // mode, the clip on leaving it. The reference picture serves both modes and is kept.
    if (mode == kReference) {
        m_editor.lastFrameImageBytes.reset();
        m_editor.lastFrameImageName.reset();
    } else {
        m_editor.referenceVideoBytes.reset();
        m_editor.referenceVideoName.reset();
        m_editor.referenceVideoUrl.reset();
    }
    rebuild();
}

QCoro::Task<> GenerationWorkspace::pickReferenceImage() { return pick(Slot::referenceImage); }
QCoro::Task<> GenerationWorkspace::pickLastFrameImage() { return pick(Slot::lastFrame); }
QCoro::Task<> GenerationWorkspace::pickReferenceVideo() { return pick(Slot::referenceVideo); }

// Shared by the three pick operations. The editor is changed only after a file has been both
// chosen and read, so a cancelled dialog or a failed read keeps the earlier pick.
QCoro::Task<> GenerationWorkspace::pick(Slot slot) {
    const auto guard = m_scope.guard();
    // A local reference keeps the picker alive during the wait, even if setFilePicker() replaces
    // it or the page is destroyed meanwhile.
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    if (!picker) co_return;
    const bool clip = slot == Slot::referenceVideo;
    const QString group = clip ? QStringLiteral("视频") : QStringLiteral("图片");
    const QStringList extensions = clip ? kClipTypes : kPictureTypes;
    std::optional<QString> path;
    try {
        path = co_await picker->pickFile(this, group, extensions);
    } catch (...) {
        co_return;  // a failed dialog changes nothing
    }
    // The page may have gone while the dialog was open, so the guard is tested before m_editor is
    // used.
    if (!guard || !path) co_return;
    std::optional<QByteArray> bytes;
    try {
        bytes = picker->readFile(*path);
    } catch (...) {
        co_return;
    }
    if (!guard || !bytes) co_return;
    const QString name = pickedFileName(*path);
    switch (slot) {
        case Slot::referenceImage:
            m_editor.referenceImageBytes = std::move(bytes);
            m_editor.referenceImageName = name;
            m_editor.referenceImageUrl.reset();
            break;
        case Slot::lastFrame:
            m_editor.lastFrameImageBytes = std::move(bytes);
            m_editor.lastFrameImageName = name;
            break;
        case Slot::referenceVideo:
            m_editor.referenceVideoBytes = std::move(bytes);
            m_editor.referenceVideoName = name;
            m_editor.referenceVideoUrl.reset();
            break;
    }
    rebuild();
}

// All three are cleared together, because startGeneration() accepts either the bytes or the URL as
// a picture.
void GenerationWorkspace::removeReferenceImage() {
    m_editor.referenceImageBytes.reset();
    m_editor.referenceImageName.reset();
    m_editor.referenceImageUrl.reset();
    rebuild();
}

void GenerationWorkspace::removeLastFrameImage() {
    m_editor.lastFrameImageBytes.reset();
    m_editor.lastFrameImageName.reset();
    rebuild();
}

void GenerationWorkspace::removeReferenceVideo() {
    m_editor.referenceVideoBytes.reset();
    m_editor.referenceVideoName.reset();
    m_editor.referenceVideoUrl.reset();
    rebuild();
}

void GenerationWorkspace::showWarning(const QString& message) {
    // Removes the previous toast and cancels its timer. There is thus one warning at a time, and
    // an old timer cannot take the new one down early.
    hideWarning();
    QWidget* root = window();
    if (!root) return;
    m_toast = new GenerationWarningToast(
        message, [this] { hideWarning(); }, root);
    m_warningTimer = TimerSource::current().singleShot(3s, [this] { hideWarning(); });
}

// Reached from the timer, the close button and the next warning. With no toast up it just cancels
// the timer, so extra calls do no harm.
void GenerationWorkspace::hideWarning() {
    m_warningTimer.cancel();
    if (m_toast) {
        // Not at once: the close button that asked may be inside it.
        m_toast->hide();
        m_toast->deleteLater();
    }
    // Dropped now and not when the deletion happens, so warningToast() reports none from this
    // point and a second call does not handle the same toast again.
    m_toast = nullptr;
}

}  // namespace vorlane
