/*
 * Shows an infographic text as a picture, lets the user edit that text and exports the result as
 * PNG or SVG. Streamed text and user actions only change fields and mark the view dirty; sync()
 * then brings the editor, the buttons and the canvas in line with them. Two revision counters tell
 * sync() whether the canvas is behind the document. An applied edit stays on show until a
 * different streamed text arrives. The widget fixes its own height to its content, which is
 * measured again after layout and size changes.
 */
#include "features/chat/presentation/ChatInfographicView.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "features/chat/presentation/InfographicCanvas.h"
#include "ui/kit/KitCard.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ViewSync.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

const QColor kEditorErrorRed = QColor::fromRgba(0xFFF44336);
constexpr int kEditorMinLines = 8;
constexpr int kEditorMaxLines = 16;
constexpr qreal kInfographicCardRadius = 8;

// Builds the path of a header icon: "copy" gives assets/images/original/copy.png.
QString headerAsset(const char* name) {
    return QStringLiteral("assets/images/original/") + QLatin1String(name) + QStringLiteral(".png");
}

}  // namespace

// Builds the editor and the picture area side by side in one column; sync() shows one of them at a
// time. ViewSync has to exist before any method that marks the view dirty can run, so it is
// created ahead of the first sync.
ChatInfographicView::ChatInfographicView(FileDownloadService* downloads, QWidget* parent)
    : Themed<QWidget>(parent), m_downloads(downloads) {
    setObjectName(QStringLiteral("chat-infographic"));
    // A card that grows repaints its new part and its bottom edge, not what it already shows.
    setAttribute(Qt::WA_StaticContents);
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    // The margin of one pixel keeps the children off the border that paintEvent draws along the
    // edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 4);
    header->setSpacing(2);
    auto* title =
        new KitText(QStringLiteral("信息图"), 15, QFont::Medium, &AppPalette::textPrimary, this);
    title->setObjectName(QStringLiteral("chat-infographic-title"));
    header->addWidget(title, 1);
    m_editButton = new KitIconButton(headerAsset("modify_history"), 19, 36, this);
    m_editButton->setObjectName(QStringLiteral("chat-infographic-edit"));
    m_editButton->setToolTip(QStringLiteral("编辑信息图"));
    m_applyButton = new KitIconButton(headerAsset("ok"), 19, 36, this);
    m_applyButton->setObjectName(QStringLiteral("chat-infographic-apply"));
    m_applyButton->setToolTip(QStringLiteral("应用编辑"));
    m_copyButton = new KitIconButton(headerAsset("copy"), 19, 36, this);
    m_copyButton->setObjectName(QStringLiteral("chat-infographic-copy"));
    m_copyButton->setToolTip(QStringLiteral("复制 DSL"));
    m_exportButton = new KitIconButton(headerAsset("download"), 20, 36, this);
    m_exportButton->setObjectName(QStringLiteral("chat-infographic-export"));
    m_exportButton->setToolTip(QStringLiteral("导出信息图"));
    m_exportSpinner = new KitSpinner(16, 2, &AppPalette::accent, this);
    m_exportSpinner->setObjectName(QStringLiteral("chat-infographic-exporting"));
    m_exportSpinner->setToolTip(QStringLiteral("导出信息图"));
    m_exportSpinner->setFixedSize(36, 36);
    m_exportSpinner->hide();
    header->addWidget(m_editButton);
    header->addWidget(m_applyButton);
    header->addWidget(m_copyButton);
    header->addWidget(m_exportButton);
    header->addWidget(m_exportSpinner);
    column->addLayout(header);

    // Editor.
    m_editorArea = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(m_editorArea);
    editorColumn->setContentsMargins(16, 8, 16, 16);
    editorColumn->setSpacing(6);
    m_editorCard = new KitCard(m_editorArea);
    m_editorCard->setRadius(6);
    auto* cardLayout = new QVBoxLayout(m_editorCard);
    cardLayout->setContentsMargins(8, 6, 8, 6);
    m_editor = new QPlainTextEdit(m_editorCard);
    m_editor->setObjectName(QStringLiteral("chat-infographic-editor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Together with the transparent base colour from syncColors, this lets the card show through
    // behind the text.
    m_editor->viewport()->setAutoFillBackground(false);
    QFont editorFont = m_editor->font();
    editorFont.setPixelSize(13);
    m_editor->setFont(editorFont);
    cardLayout->addWidget(m_editor);
    editorColumn->addWidget(m_editorCard);
    m_editorError = new KitText(QStringLiteral("DSL 格式无效"), 12, QFont::Normal,
                                &AppPalette::textPrimary, m_editorArea);
    m_editorError->setObjectName(QStringLiteral("chat-infographic-editor-error"));
    m_editorError->setFixedColor(kEditorErrorRed);
    editorColumn->addWidget(m_editorError);
    column->addWidget(m_editorArea);

    // Picture.
    m_canvasArea = new QWidget(this);
    m_canvasArea->setObjectName(QStringLiteral("chat-infographic-canvas"));
    m_canvasArea->setAttribute(Qt::WA_StaticContents);  // paints nothing itself
    m_canvasLayout = new QVBoxLayout(m_canvasArea);
    m_canvasLayout->setContentsMargins(16, 8, 16, 18);
    m_canvasLayout->setSpacing(0);
    m_unavailable = new KitText(QStringLiteral("信息图暂时无法显示"), 13, QFont::Normal,
                                &AppPalette::textMuted, m_canvasArea);
    m_unavailable->setObjectName(QStringLiteral("chat-infographic-unavailable"));
    m_canvasLayout->addWidget(m_unavailable);
    column->addWidget(m_canvasArea);

    connect(m_editButton, &QAbstractButton::clicked, this, &ChatInfographicView::startEditing);
    connect(m_applyButton, &QAbstractButton::clicked, this, &ChatInfographicView::applyEdit);
    connect(m_copyButton, &QAbstractButton::clicked, this, &ChatInfographicView::copySyntax);
    // The lambda drops the menu that openExportMenu returns; only direct callers use it.
    connect(m_exportButton, &QAbstractButton::clicked, this, [this] { openExportMenu(); });
    // Typing and streamed text both end up here, so the editor's height follows its content
    // whoever changed it.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this,
            &ChatInfographicView::syncEditorHeight);

    m_sync = std::make_unique<ViewSync>(this, [this] { sync(); });
    syncColors();
    syncEditorHeight();
    // The first pass runs directly instead of through markDirty, so the buttons and areas have
    // their right visibility before the view is first shown.
    sync();
}

ChatInfographicView::~ChatInfographicView() = default;

void ChatInfographicView::setSyntax(const QString& syntax) {
    // The flag makes an empty first text count as new; by comparison alone it would equal the
    // initial m_syntax and be skipped.
    if (m_syntaxGiven && syntax == m_syntax) return;
    m_syntax = syntax;
    // The text is remembered even while editing, but not marked as pending. Giving the same text
    // again after the edit is applied therefore changes nothing, and the edit stays on show until
    // a different text comes.
    m_syntaxGiven = true;
    // While the user edits, the streamed text is not taken.
    if (m_editing) return;
    m_syntaxPending = true;
    m_sync->markDirty();
}

QString ChatInfographicView::editorText() const { return m_editor->toPlainText(); }

QString ChatInfographicView::fileStem() const {
    // Passes a pointer into the optional, or null while no document is held.
    return infographicFileStem(m_document ? &*m_document : nullptr);
}

// Leaves exactly one of document and error set. The revision goes up on failure too, because
// losing the document also changes what the canvas area has to show.
void ChatInfographicView::parse(const QString& text) {
    try {
        m_document = InfographicDocument::parse(text);
        m_parseError.reset();
    } catch (const VorlaneError& e) {
        m_document.reset();
        m_parseError = e.message();
    }
    ++m_documentRevision;
}

void ChatInfographicView::showInEditor(const QString& text) {
    // A text that continues the one the editor holds only adds what arrived; a line break at
    // the join ("\r" then "\n") is one break of the whole text, so that join is set anew.
    QTextDocument* doc = m_editor->document();
    // With "ab" in the editor and "abc" arriving, only "c" is inserted, which spares laying out
    // the whole text again on each chunk. A null m_editorSyntax means the user may have changed
    // the editor, so the text is set in full.
    if (!m_editorSyntax.isNull() && text.startsWith(m_editorSyntax) &&
        !m_editorSyntax.endsWith(u'\r')) {
        // As after setPlainText, nothing of the stream can be undone in the editor.
        doc->setUndoRedoEnabled(false);
        // A separate cursor does the insert, so the user's own cursor is not used to write the
        // stream.
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringView(text).sliced(m_editorSyntax.size()).toString());
        // Switching undo off cleared the history; switching it on again starts an empty one for
        // the user's edits.
        doc->setUndoRedoEnabled(true);
    } else {
        m_editor->setPlainText(text);
    }
    m_editorSyntax = text;
}

void ChatInfographicView::startEditing() {
    if (m_editing) return;
    // A text still waiting for a sync is dropped here, so the editor opens with what it already
    // holds and the next sync cannot overwrite it.
    m_syntaxPending = false;
    m_editing = true;
    // The user's edits are not the answer's text any more.
    m_editorSyntax = QString();
    m_sync->markDirty();
    // Flushed at once because the editor area is hidden until sync() has run, and the focus is
    // meant for a visible editor.
    m_sync->flush();
    m_editor->setFocus();
}

// Reads the editor's text as the new document. If it does not parse, editing goes on with the
// error line visible, and the user's text stays as typed.
void ChatInfographicView::applyEdit() {
    parse(m_editor->toPlainText());
    // Tells sync() that the document no longer comes from the stream, so that the next streamed
    // text replaces it even when m_streamed reports no change.
    m_showsEdit = true;
    if (m_document) m_editing = false;
    m_sync->markDirty();
}

void ChatInfographicView::copySyntax() {
    // The editor is the source even while it is hidden, so a copy during editing contains edits
    // that are not applied yet.
    QGuiApplication::clipboard()->setText(m_editor->toPlainText());
    showMessage(QStringLiteral("DSL 已复制"));
}

// Returns null while an export runs. A menu still open is closed first, and since menus delete
// themselves on close, m_menu is a QPointer that turns null by itself.
KitMenu* ChatInfographicView::openExportMenu() {
    if (m_exporting) return nullptr;
    if (m_menu) m_menu->close();
    auto* menu = new KitMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("chat-infographic-export-menu"));
    // The export is spawned and checks the state again when it starts, as that may have changed
    // while the menu was open.
    menu->addItem(QStringLiteral("PNG"), [this] { spawn(exportPng()); });
    menu->addItem(QStringLiteral("SVG"), [this] { spawn(exportSvg()); });
    m_menu = menu;
    menu->popup(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height())));
    return menu;
}

// Writes the SVG from the document itself, not from the widgets, so unlike the PNG it also works
// while the editor is open. It then exports the document last read, not the text being typed.
QCoro::Task<> ChatInfographicView::exportSvg() {
    if (!m_document || m_exporting) co_return;
    // The view can be destroyed while the file is being saved. Both the normal path and the
    // handler test this pointer before they touch a member again.
    const QPointer<ChatInfographicView> self(this);
    // Set before the first await, so a second export started meanwhile returns at its opening
    // check.
    m_exporting = true;
    m_sync->markDirty();
    try {
        const QByteArray bytes = m_document->toSvg().toUtf8();
        co_await m_downloads->saveBytes(bytes, fileStem() + QStringLiteral(".svg"));
        if (!self) co_return;
        showMessage(QStringLiteral("SVG 已保存到下载目录"));
    } catch (...) {
        if (!self) co_return;
        showMessage(QStringLiteral("信息图导出失败"));
    }
    // Reached after success and after failure alike; otherwise the spinner would stay and further
    // exports would be refused.
    m_exporting = false;
    m_sync->markDirty();
}

QCoro::Task<> ChatInfographicView::exportPng() {
    // The picture is only there while the editor is closed.
    m_sync->flush();
    if (m_editing || m_exporting || m_canvasArea->isHidden()) co_return;
    const QPointer<ChatInfographicView> self(this);
    m_exporting = true;
    m_sync->markDirty();
    try {
        // Twice the pixels with a device pixel ratio of 2 keeps the layout and doubles the
        // sharpness: an area of 678x400 gives an image of 1356x800.
        QImage image(m_canvasArea->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // The card's background, so the picture does not come out transparent.
        image.fill(AppPalette::of(this).surface);
        // DrawChildren leaves out the area's own background, which is why the image was filled
        // beforehand.
        m_canvasArea->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || bytes.isEmpty()) {
            // Thrown only to reach the handler below, so a failed encoding is reported like a
            // failed save.
            throw StateException(QStringLiteral("图片编码失败"));
        }
        co_await m_downloads->saveBytes(bytes, fileStem() + QStringLiteral(".png"));
        if (!self) co_return;
        showMessage(QStringLiteral("PNG 已保存到下载目录"));
    } catch (...) {
        if (!self) co_return;
        showMessage(QStringLiteral("信息图导出失败"));
    }
    m_exporting = false;
    m_sync->markDirty();
}

void ChatInfographicView::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::queue);
}

// Applies the state to the widgets. The pending text comes first, as it may replace the document
// and the error that the visibility and canvas steps read.
void ChatInfographicView::sync() {
    if (m_syntaxPending) {
        m_syntaxPending = false;
        if (!m_editing) {
            showInEditor(m_syntax);
            // A streamed text is read again only where what arrived can change the result.
            if (m_streamed.update(m_syntax) || m_showsEdit) {
                m_document = m_streamed.document();
                m_parseError = m_streamed.error();
                m_showsEdit = false;
                ++m_documentRevision;
            }
        }
    }
    m_editButton->setVisible(!m_editing);
    m_applyButton->setVisible(m_editing);
    m_exportButton->setVisible(!m_exporting);
    m_exportButton->setEnabled(!m_exporting);
    m_exportSpinner->setVisible(m_exporting);
    m_editorArea->setVisible(m_editing);
    m_editorError->setVisible(m_parseError.has_value());
    m_canvasArea->setVisible(!m_editing);

    // While editing, the shown revision is left behind on purpose, so the first sync after the
    // editor closes still sees the difference. The counters start at 0 and -1, which makes the
    // first pass run as well.
    if (m_shownRevision != m_documentRevision && !m_editing) {
        m_shownRevision = m_documentRevision;
        if (m_document && m_canvas) {
            // A streamed document mostly grows at its end: the tiles of the rest are kept.
            m_canvas->setDocument(*m_document);
        } else if (m_document) {
            if (m_spareCanvas) {
                // Ownership passes from the unique_ptr to the parent set on the next line, so the
                // canvas has one owner at a time.
                m_canvas = m_spareCanvas.release();
                m_canvas->setParent(m_canvasArea);
                m_canvas->setDocument(*m_document);
            } else {
                m_canvas = new InfographicCanvas(*m_document, m_canvasArea);
            }
            m_canvasLayout->addWidget(m_canvas);
            // Shown now rather than on the next event loop pass, so that it counts at once.
            m_canvas->setVisible(true);
        } else if (m_canvas) {
            m_canvasLayout->removeWidget(m_canvas);
            m_canvas->hide();
            // The parent has to let go before m_spareCanvas takes the canvas; with both as owners
            // it would be deleted twice.
            m_canvas->setParent(nullptr);
            m_spareCanvas.reset(m_canvas);
            m_canvas = nullptr;
        }
    }
    m_unavailable->setVisible(!m_document);
    // Runs last, since the visibility and canvas changes above decide the content's height.
    fitHeight();
}

QSize ChatInfographicView::sizeHint() const {
    return {maxWidth, layout()->totalHeightForWidth(maxWidth)};
}

void ChatInfographicView::fitHeight() {
    // Measured at the current width, because wrapped text and the canvas may need another height
    // when the card gets narrower.
    const int h = layout()->totalHeightForWidth(width());
    // Skipping an unchanged height lets the calls from sync(), layout requests and resizes settle
    // instead of setting each other off.
    if (h > 0 && (minimumHeight() != h || maximumHeight() != h)) setFixedHeight(h);
}

bool ChatInfographicView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The layout has taken a change of its content (a new canvas, the editor's height).
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void ChatInfographicView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize was = event->oldSize();
    // Static contents would keep the old pixels, but a new width moves the right edge and its
    // corners, so the whole card is painted again.
    if (was.width() != width()) {
        update();
    } else if (was.height() != height()) {
        // The rounded bottom edge and border, where they were and where they are now.
        const int edge = int(kInfographicCardRadius) + 2;
        // Growing from 300 to 340 gives an edge of 10 and a top of 290, so the strip from 290 to
        // 340 is repainted: the old bottom edge, the new one and what lies between.
        const int top = std::min(was.height(), height()) - edge;
        update(QRect(0, top, width(), std::max(was.height(), height()) - top));
    }
    fitHeight();
}

// Makes the editor as high as its text within 8 to 16 lines: 3 lines still get 8, and 40 lines get
// 16 with the rest reached by scrolling.
void ChatInfographicView::syncEditorHeight() {
    const int lineHeight = m_editor->fontMetrics().lineSpacing();
    int lines = 0;
    // Counting stops once the maximum is passed, so a long text is not walked to its end on every
    // change.
    for (QTextBlock b = m_editor->document()->begin(); b.isValid() && lines <= kEditorMaxLines;
         b = b.next()) {
        // A block counts with its wrapped lines, and with at least one when it has not been laid
        // out yet.
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, kEditorMinLines, kEditorMaxLines);
    const int frame = 2 * m_editor->frameWidth() + int(m_editor->document()->documentMargin() * 2);
    m_editor->setFixedHeight(lines * lineHeight + frame);
}

void ChatInfographicView::syncColors() {
    const AppPalette& p = AppPalette::of(this);
    QPalette editor = m_editor->palette();
    // Set for all three groups, so the text and the selection look the same when the window is
    // inactive or the editor disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        editor.setColor(group, QPalette::Base, Qt::transparent);
        editor.setColor(group, QPalette::Text, p.textPrimary);
        editor.setColor(group, QPalette::Highlight, p.borderStrong);
        editor.setColor(group, QPalette::HighlightedText, p.textPrimary);
    }
    m_editor->setPalette(editor);
    update();
}

void ChatInfographicView::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a pixel puts the one-pixel border on pixel centres, where it is drawn
    // sharp and not cut off at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kInfographicCardRadius,
                         kInfographicCardRadius);
    painter.fillPath(shape, p.surface);
    painter.setPen(QPen(p.divider, 1));
    painter.drawPath(shape);
}

}  // namespace vorlane
