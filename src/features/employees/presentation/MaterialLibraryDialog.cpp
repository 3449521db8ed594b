/*
 * Shows stored image and video files as a grid of tiles in a modal dialog, where one can be
 * picked, deleted or added by upload. User actions and the controller's change signal mark
 * `m_sync` dirty; `sync()` then derives the tiles, the upload button and the visible page from the
 * controller's list plus `m_selectedType` and `m_uploading`. `upload()` and `remove()` are
 * coroutines that can outlive the dialog, so they test a scope guard after suspending and before
 * touching members. `showMaterialLibrary()` builds the dialog, awaits its route and returns the
 * pick, which `select()` must hand over before it closes the route.
 */
#include "features/employees/presentation/MaterialLibraryDialog.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/presentation/GenerationGlyphs.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vorlane {

namespace {

// Keeps the dialog 20 px from the window's edges, at most 760 by 560, as the window changes.
class WindowFit : public QObject {
public:
    // The dialog is the QObject parent, so this filter is deleted with it and needs no other
    // owner.
    WindowFit(QWidget* window, QWidget* dialog)
        : QObject(dialog), m_window(window), m_dialog(dialog) {
        window->installEventFilter(this);
        // Sized at once, because the window may not send a resize before the dialog is first
        // shown.
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize) fit();
        // The event is observed, not consumed: the window still has to handle its own resize.
        return false;
    }

private:
    void fit() {
        if (!m_window) return;
        // A 1000 by 500 window gives min(760, 960) = 760 by min(560, 460) = 460. A window under 40
        // px would give a negative size, which the outer max turns into 0.
        m_dialog->setFixedSize(
            std::max(0, std::min(MaterialLibraryDialog::maxWidth, m_window->width() - 40)),
            std::max(0, std::min(MaterialLibraryDialog::maxHeight, m_window->height() - 40)));
    }

    // Weak, since this object belongs to the dialog and has no hold on the window's lifetime.
    QPointer<QWidget> m_window;
    QWidget* m_dialog;
};

namespace glyph = generationglyph;
using namespace std::chrono_literals;

constexpr int kGap = 12;
const QStringList kPictureTypes = {"png", "jpg", "jpeg", "webp"};
const QStringList kClipTypes = {"mp4", "mov", "webm"};
constexpr int kInset = 20;

bool webAddress(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https");
}

// Stacks the children in the middle of a new page, between two equal stretches that share the
// spare height. The children may be created without a parent, as the page takes them over here.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> children, int spacing = 0) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget* child : children) {
        child->setParent(page);
        layout->addWidget(child, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}

}  // namespace

// ---- tile ----

MaterialTile::MaterialTile(QWidget* parent) : KitCard(parent) {
    setClickable(true);
    setRadius(10);
    m_picture = new NetworkPicture(this);
    m_picture->setFit(PictureFit::cover);
    // The picture and the name let mouse events through, so a click on them lands on the card and
    // picks the file. The delete button keeps its own events and therefore does not pick.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->hide();
    // A load can fail long after `setFile()` returned; the repaint is what brings up the broken
    // icon.
    connect(m_picture, &NetworkPicture::failedToLoad, this, [this] { update(); });
    m_name = new ElidedText(QString(), 12, 1, QFont::Normal, &AppPalette::textPrimary, this);
    m_name->setObjectName(QStringLiteral("material-tile-name"));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_delete = KitIconButton::glyph(glyph::trash, 18, 30, this);
    m_delete->setObjectName(QStringLiteral("material-tile-delete"));
    m_delete->setToolTip(QStringLiteral("删除素材"));
    connect(m_delete, &QAbstractButton::clicked, this, &MaterialTile::deleteRequested);
}

void MaterialTile::setFile(const StorageFileDto& file) {
    // An unchanged file returns early, so repeated syncs don't set its picture's URL again.
    // `m_hasFile` lets the first call through even when the file equals the default-constructed
    // `m_file`.
    if (m_hasFile && file == m_file) return;
    m_file = file;
    m_hasFile = true;
    setObjectName(QStringLiteral("material-tile-") + file.id);
    m_name->setText(file.fileName);
    // The name ignores the pointer, so the tile shows its whole text.
    setToolTip(text::toolTip(file.fileName));
    // The thumbnail is preferred, with the file itself as the fallback when there is none.
    const QString source = !file.thumbnailUrl.isEmpty() ? file.thumbnailUrl : file.fileUrl;
    // A video gets no picture even if it has a thumbnail, so its tile shows the play icon.
    const bool picture = file.isImage() && !source.isEmpty();
    m_picture->setVisible(picture);
    // Only web addresses are fetched; anything else is a picture that cannot load.
    if (picture) m_picture->setUrl(webAddress(source) ? source : QString());
    update();
}

// An image whose source is not a web address was given an empty URL by `setFile()`, and so counts
// as "broken"; an image with no source at all is "image". `isVisible()` also depends on the
// ancestors, so while the dialog is hidden an image that has not failed reports "image" too.
QString MaterialTile::previewKind() const {
    if (m_picture->isVisible() || (m_file.isImage() && m_picture->failed())) {
        return m_picture->failed() || m_picture->url().isEmpty() ? QStringLiteral("broken")
                                                                 : QStringLiteral("picture");
    }
    return m_file.isVideo() ? QStringLiteral("video") : QStringLiteral("image");
}

void MaterialTile::resizeEvent(QResizeEvent* event) {
    KitCard::resizeEvent(event);
    const int previewHeight = height() - footerHeight;
    // Leaves 1 px at the left, top and right for the card's border, and the corner radius of 9 is
    // the card's 10 less that pixel. A 170 by 150 tile has a preview 108 high, so the picture is
    // 168 by 107.
    m_picture->setGeometry(1, 1, width() - 2, previewHeight - 1);
    m_picture->setFixedPictureSize(QSize(width() - 2, previewHeight - 1));
    m_picture->setCornerRadius(9);
    // Placed before the name, whose width is taken from this button's x. With a 30 px button on a
    // 170 px tile, x is 134 and the name gets 134 - 14 = 120 px, ending 4 px short of it.
    m_delete->move(width() - 6 - m_delete->width(),
                   previewHeight + (footerHeight - m_delete->height()) / 2);
    // The name's one line in the middle of the footer, level with the delete button.
    const int nameHeight = m_name->sizeHint().height();
    m_name->setGeometry(10, previewHeight + (footerHeight - nameHeight) / 2, m_delete->x() - 10 - 4,
                        nameHeight);
}

void MaterialTile::paintContent(QPainter& painter, const KitControlState& state) {
    // The card's border first.
    KitCard::paintContent(painter, state);
    const AppPalette& p = AppPalette::of(this);
    const QRectF preview(0, 0, width(), height() - footerHeight);
    const QString kind = previewKind();
    // A loaded picture is a child widget and paints over the card, so an icon here would be hidden
    // work.
    if (kind == u"picture" && m_picture->hasPicture()) return;
    const QChar icon = kind == u"broken"  ? glyph::imageOff
                       : kind == u"video" ? glyph::circlePlay
                                          : glyph::image;
    if (kind == u"picture") return;  // still loading
    // A 36 px icon centred in the preview: on a 170 by 150 tile the centre is (85, 54), so it
    // starts at (67, 36).
    KitGlyph::paint(painter, QRectF(preview.center().x() - 18, preview.center().y() - 18, 36, 36),
                    icon, p.iconMuted);
}

// ---- dialog ----

MaterialLibraryDialog::MaterialLibraryDialog(GenerationController* controller, QWidget* parent)
    : Themed<QWidget>(parent),
      m_controller(controller),
      m_picker(defaultComposerFilePicker()),
      m_sync(this, [this] { sync(); }),
      m_tiles({[this](const StorageFileDto&) {
                   // Reads `m_grid` when a tile is made, not when this lambda is stored. The
                   // constructor body must therefore create `m_grid` before the first `sync()`.
                   auto* tile = new MaterialTile(m_grid);
                   // The file is read from the tile at click time, because a tile is updated in
                   // place and may hold newer data than when it was created.
                   connect(tile, &QAbstractButton::clicked, this,
                           [this, tile] { select(tile->file()); });
                   connect(tile, &MaterialTile::deleteRequested, this,
                           [this, tile] { spawn(remove(tile->file())); });
                   // A child added to a parent that is already visible stays hidden until it is
                   // shown explicitly.
                   tile->show();
                   return tile;
               },
               [](MaterialTile* tile, const StorageFileDto& file) { tile->setFile(file); },
               {}}) {
    setObjectName(QStringLiteral("material-library-dialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kInset, kInset, kInset, kInset);
    root->setSpacing(0);

    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    title->addWidget(
        new KitText(QStringLiteral("真人素材"), 18, QFont::Bold, &AppPalette::textPrimary, this));
    title->addStretch(1);
    m_upload = KitIconButton::glyph(glyph::upload, 20, 34, this);
    m_upload->setObjectName(QStringLiteral("material-upload-button"));
    m_upload->setToolTip(QStringLiteral("上传素材"));
    m_uploadSpinner = new KitSpinner(18, 2, &AppPalette::accent, m_upload);
    // Centres the 18 px spinner in the 34 px button, 8 px from each edge.
    m_uploadSpinner->move((34 - 18) / 2, (34 - 18) / 2);
    m_uploadSpinner->hide();
    title->addWidget(m_upload);
    m_close = KitIconButton::glyph(glyph::close, 20, 34, this);
    m_close->setObjectName(QStringLiteral("material-dialog-close"));
    m_close->setToolTip(QStringLiteral("关闭"));
    title->addWidget(m_close);
    root->addLayout(title);
    root->addSpacing(12);

    m_types = new KitSegmentedControl({QStringLiteral("图片"), QStringLiteral("视频")}, this);
    m_types->setObjectName(QStringLiteral("material-type-choice"));
    // A picture icon before "图片" and a video camera before "视频", tinted like their labels.
    for (const auto& [index, icon] : {std::pair{0, glyph::image}, std::pair{1, glyph::video}}) {
        // Drawn at 32 by 32 device pixels with a ratio of 2, which keeps the logical size at 16
        // and the icon sharp on high-density screens.
        QPixmap shape(QSize(typeIconSize, typeIconSize) * 2);
        shape.setDevicePixelRatio(2);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        KitGlyph::paint(painter, QRectF(0, 0, typeIconSize, typeIconSize), icon, Qt::black);
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        m_types->segment(index)->setIcon(QIcon(shape));
        m_types->segment(index)->setIconSize(QSize(typeIconSize, typeIconSize));
    }
    root->addWidget(m_types, 0, Qt::AlignLeft);
    root->addSpacing(16);

    m_states = new QStackedWidget(this);
    auto* spinner = new KitSpinner(32, 3, &AppPalette::accent);
    m_loadingPage = centred(m_states, {spinner});
    m_loadingPage->setObjectName(QStringLiteral("material-loading"));
    m_error = new KitText(QString(), 14, QFont::Normal, &AppPalette::textSecondary);
    m_error->setObjectName(QStringLiteral("material-error-text"));
    m_reload = KitIconButton::glyph(glyph::refresh, 20, 36);
    m_reload->setObjectName(QStringLiteral("material-reload-button"));
    m_reload->setToolTip(QStringLiteral("重新加载"));
    m_errorPage = centred(m_states, {m_error, m_reload}, 12);
    m_errorPage->setObjectName(QStringLiteral("material-error"));
    auto* empty =
        new KitText(QStringLiteral("暂无素材"), 14, QFont::Normal, &AppPalette::textMuted);
    m_emptyPage = centred(m_states, {empty});
    m_emptyPage->setObjectName(QStringLiteral("material-empty"));
    m_grid = new QWidget();
    m_grid->setObjectName(QStringLiteral("material-grid"));
    auto* scroll = new SmoothSingleChildScrollView(m_grid, Qt::Vertical, {}, nullptr, m_states);
    scroll->setObjectName(QStringLiteral("material-grid-scroll"));
    // Catches width changes that come without a `sync()`, such as the window being resized.
    scroll->viewport()->installEventFilter(this);
    m_gridPage = scroll;
    m_states->addWidget(m_loadingPage);
    m_states->addWidget(m_errorPage);
    m_states->addWidget(m_emptyPage);
    m_states->addWidget(m_gridPage);
    root->addWidget(m_states, 1);

    connect(m_close, &QAbstractButton::clicked, this,
            [this] { closeDialogRoute(this, ModalBarrier::dismissed); });
    connect(m_upload, &QAbstractButton::clicked, this, [this] { spawn(upload()); });
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (m_controller) spawn(m_controller->loadStorageFiles());
    });
    connect(m_types, &KitSegmentedControl::currentIndexChanged, this, [this](int index) {
        // Index 1 is the video segment; `sync()` applies the same mapping in reverse, so both must
        // change together.
        m_selectedType = index == 1 ? QStringLiteral("video") : QStringLiteral("image");
        m_sync.markDirty();
    });
    if (m_controller) {
        connect(m_controller, &GenerationController::changed, this, [this] { m_sync.markDirty(); });
    }
    m_sync.markDirty();
    // Runs the first `sync()` now, so the dialog has its page and tiles before it is ever shown.
    m_sync.flush();
}

// Ends the scope first, so an `upload()` or `remove()` that resumes later sees its guard fail and
// leaves this object alone.
MaterialLibraryDialog::~MaterialLibraryDialog() { m_scope.end(); }

// Null keeps the default picker chosen in the constructor, which is what `showMaterialLibrary()`
// relies on when called without one. An upload already under way holds its own reference to the
// earlier picker.
void MaterialLibraryDialog::setFilePicker(std::shared_ptr<ComposerFilePicker> picker) {
    if (picker) m_picker = std::move(picker);
}

void MaterialLibraryDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown repeatedly; the load is started for the first time only, and later
    // ones go through the reload button.
    if (m_loadStarted) return;
    m_loadStarted = true;
    // After the first frame, while the dialog is still shown.
    const QPointer<MaterialLibraryDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_controller) spawn(self->m_controller->loadStorageFiles());
        },
        Qt::QueuedConnection);
}

// Reads the page on display rather than the controller, so a change shows up here after `sync()`
// has run.
QString MaterialLibraryDialog::shownState() const {
    QWidget* shown = m_states->currentWidget();
    if (shown == m_loadingPage) return QStringLiteral("loading");
    if (shown == m_errorPage) return QStringLiteral("error");
    if (shown == m_emptyPage) return QStringLiteral("empty");
    return QStringLiteral("grid");
}

QList<MaterialTile*> MaterialLibraryDialog::shownTiles() const { return m_tiles.rows(); }

void MaterialLibraryDialog::sync() {
    m_upload->setEnabled(!m_uploading);
    m_upload->setGlyph(m_uploading ? QChar() : glyph::upload);
    m_upload->setToolTip(m_uploading ? QStringLiteral("正在上传") : QStringLiteral("上传素材"));
    m_uploadSpinner->setVisible(m_uploading);
    m_types->setCurrentIndex(m_selectedType == u"video" ? 1 : 0);
    // The upload button and type choice above need no controller, the rest does. With none from
    // the start, the stack stays on the page added first, the loading one.
    if (!m_controller) return;
    QList<StorageFileDto> files;
    for (const StorageFileDto& file : m_controller->storageFiles()) {
        if (file.fileType == m_selectedType) files << file;
    }
    // The tiles are kept per id (a repeated id shows once), updated in place, in list order.
    m_tiles.reconcile(files, [](const StorageFileDto& file) { return file.id; });

    // The order sets the priority: loading hides an earlier error, and an error hides tiles that
    // are still there. The count is taken after filtering, so a library holding nothing but videos
    // shows the empty page under the image type.
    QWidget* shown = m_controller->loadingStorage() ? m_loadingPage
                     : m_controller->storageError() ? m_errorPage
                     : m_tiles.count() == 0         ? m_emptyPage
                                                    : m_gridPage;
    m_error->setText(m_controller->storageError().value_or(QString()));
    if (m_states->currentWidget() != shown) m_states->setCurrentWidget(shown);
    // Comes after the reconcile, since new tiles have no geometry yet and a removal shifts those
    // behind it.
    layoutGrid();
}

void MaterialLibraryDialog::layoutGrid() {
    const auto* scroll = static_cast<QAbstractScrollArea*>(m_gridPage);
    const int width = std::max(1, scroll->viewport()->width());
    // Rounds width / 182 up, to use as many columns as keep tiles at or below `maxWidth`. At 600
    // px that is (600 + 181) / 182 = 4 columns of (600 - 36) / 4 = 141 px. At 720 px it is also 4,
    // where the share would be 171 and the cap makes it 170.
    const int columns =
        std::max(1, (width + kGap + MaterialTile::maxWidth - 1) / (MaterialTile::maxWidth + kGap));
    const int tileWidth =
        std::min(MaterialTile::maxWidth, (width - kGap * (columns - 1)) / columns);
    const QList<MaterialTile*> tiles = m_tiles.rows();
    for (int i = 0; i < tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        tiles[i]->setGeometry(column * (tileWidth + kGap), row * (MaterialTile::tileHeight + kGap),
                              tileWidth, MaterialTile::tileHeight);
    }
    // Rounds up so that a part-filled last row counts: 5 tiles in 4 columns make 2 rows.
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    // At least as high as its rows; it fills the rest, so the rows start at the top.
    m_grid->setFixedWidth(width);
    // The last row has no gap below it: 2 rows need 2 * 162 - 12 = 312 px. With no tiles the sum
    // is -12, hence the clamp to 0.
    m_grid->setMinimumHeight(std::max(0, rows * (MaterialTile::tileHeight + kGap) - kGap));
}

bool MaterialLibraryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize &&
        watched == static_cast<QAbstractScrollArea*>(m_gridPage)->viewport()) {
        layoutGrid();
    }
    return QWidget::eventFilter(watched, event);
}

void MaterialLibraryDialog::select(const StorageFileDto& file) {
    // A file without a URL cannot be the result: the user gets a message and the dialog stays open
    // for another choice.
    if (file.fileUrl.isEmpty()) {
        MessageBar::show(this, QStringLiteral("本地演示素材不会提交到后端"),
                         MessageBar::defaultDuration, MessageBar::Mode::replace);
        return;
    }
    m_picked = file;
    // The file is handed over before the route closes, because closing deletes the dialog.
    if (onPicked) onPicked(file);
    // The result 1 marks a pick; `showMaterialLibrary()` compares against this same value.
    closeDialogRoute(this, 1);
}

QCoro::Task<> MaterialLibraryDialog::upload() {
    if (m_uploading || !m_controller || !m_picker) co_return;
    const auto guard = m_scope.guard();
    // Copies kept in the coroutine frame, so they remain usable after a suspension during which
    // the dialog may have gone.
    const QPointer<GenerationController> controller = m_controller;
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    // Fixed before the picker opens, so switching the type meanwhile does not change what the
    // chosen file is uploaded as.
    const QString type = m_selectedType;
    const bool video = type == u"video";
    const QString group = video ? QStringLiteral("视频") : QStringLiteral("图片");
    const QStringList extensions = video ? kClipTypes : kPictureTypes;
    std::optional<QString> path;
    try {
        path = co_await picker->pickFile(this, group, extensions);
    } catch (...) {
        // A picker that throws is treated like a cancelled choice: no message, and no state to
        // undo, as `m_uploading` is not set yet.
        co_return;
    }
    // The guard is tested first, before any member is touched. A missing path means that nothing
    // was chosen.
    if (!guard || !path || !controller) co_return;
    m_uploading = true;
    m_sync.markDirty();
    bool failed = false;
    try {
        std::optional<QByteArray> bytes = picker->readFile(*path);
        // Thrown just to reach the catch below, so an unreadable file and a failed upload end in
        // the same message.
        if (!bytes) throw std::runtime_error("unreadable");
        co_await controller->uploadStorageFile(std::move(*bytes), pickedFileName(*path), type);
    } catch (...) {
        failed = true;
    }
    // The dialog may have ended during the upload; past this point `this` is used again.
    if (!guard) co_return;
    if (failed) {
        MessageBar::show(this, QStringLiteral("素材上传失败，请重试"), MessageBar::defaultDuration,
                         MessageBar::Mode::replace);
    }
    // Reset after success and failure alike, or the button would stay disabled and later calls
    // would return at once. No tile is added here: the grid follows the controller's list.
    m_uploading = false;
    m_sync.markDirty();
}

// Takes the file by value, because the tile it came from may be updated or deleted while the
// confirmation is open.
QCoro::Task<> MaterialLibraryDialog::remove(StorageFileDto file) {
    const auto guard = m_scope.guard();
    const QPointer<GenerationController> controller = m_controller;
    const bool yes = co_await showAppConfirmDialog(
        this, QStringLiteral("删除素材"),
        QStringLiteral("确定删除“") + file.fileName + QStringLiteral("”吗？"),
        QStringLiteral("删除"));
    // Goes on only if the dialog still exists, the user agreed and the controller is alive.
    if (!guard || !yes || !controller) co_return;
    bool failed = false;
    try {
        co_await controller->deleteStorageFile(file.id);
    } catch (...) {
        failed = true;
    }
    // A failure after the dialog has ended goes unreported, as there is no widget left to show it
    // on.
    if (guard && failed) {
        MessageBar::show(this, QStringLiteral("素材删除失败，请重试"), MessageBar::defaultDuration,
                         MessageBar::Mode::replace);
    }
}

void MaterialLibraryDialog::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corners outside the rounded path are left unpainted.
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, p.surface);
}

QCoro::Task<std::optional<StorageFileDto>> showMaterialLibrary(
    QWidget* context, GenerationController* controller,
    std::shared_ptr<ComposerFilePicker> picker) {
    if (!context || !controller) co_return std::nullopt;
    auto* dialog = new MaterialLibraryDialog(controller);
    dialog->setFilePicker(std::move(picker));
    // Not leaked: the dialog owns the `WindowFit` and takes it along when the route deletes it.
    if (QWidget* window = context->window()) new WindowFit(window, dialog);
    // The result lives past the dialog, which the route deletes as it closes.
    auto picked = std::make_shared<std::optional<StorageFileDto>>();
    dialog->onPicked = [picked](const StorageFileDto& file) { *picked = file; };
    const int result = co_await showDialogRoute(context, dialog);
    // Other results, such as the close button's, yield no file.
    if (result != 1) co_return std::nullopt;
    co_return *picked;
}

}  // namespace vorlane
