#pragma once

#include "features/chat/domain/InfographicDocument.h"
#include "ui/theme/Themed.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace vorlane {

class FileDownloadService;
class InfographicCanvas;
class KitCard;
class KitIconButton;
class KitMenu;
class KitSpinner;
class KitText;
class ViewSync;

// The infographic card of an answer ("chat-infographic"): the header with edit or apply, copy
// and the export menu; below it the editor ("chat-infographic-editor") while editing, else the
// picture area ("chat-infographic-canvas") with the canvas, which is what the PNG captures.
//
// setSyntax gives the answer's text; the same text changes nothing, a new text replaces the
// editor's and is read again unless the user is editing, so that an edit is never overwritten.
class ChatInfographicView : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int maxWidth = 680;

    ChatInfographicView(FileDownloadService* downloads, QWidget* parent = nullptr);
    ~ChatInfographicView() override;

    void setSyntax(const QString& syntax);
    QString syntax() const { return m_syntax; }

    // The state shown.
    const std::optional<InfographicDocument>& document() const { return m_document; }
    const std::optional<QString>& parseError() const { return m_parseError; }
    bool isEditing() const { return m_editing; }
    bool isExporting() const { return m_exporting; }
    QString editorText() const;
    // The file name of exports without extension.
    QString fileStem() const;

    // The header's actions.
    void startEditing();
    void applyEdit();
    void copySyntax();
    // Both report their failure on the message bar; they never throw.
    QCoro::Task<> exportPng();
    QCoro::Task<> exportSvg();
    // Opens the export menu under its button ("PNG", "SVG").
    KitMenu* openExportMenu();

    // As wide as allowed; the height is the content's at the width given.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void parse(const QString& text);
    void showInEditor(const QString& text);
    void sync();
    void syncEditorHeight();
    // Fixes the height to the content's at the current width: the column holding the card
    // neither squeezes nor stretches it, whatever its alignment.
    void fitHeight();
    void syncColors();
    void themeChanged() override { syncColors(); }
    void showMessage(const QString& text);

    FileDownloadService* m_downloads;
    QString m_syntax;
    bool m_syntaxGiven = false;
    bool m_syntaxPending = false;  // a new text waits for the next sync

    InfographicStreamReading m_streamed;  // the answer's text as it streams in
    std::optional<InfographicDocument> m_document;
    std::optional<QString> m_parseError;
    bool m_showsEdit = false;
    QString m_editorSyntax;  // the answer's text as the editor holds it; null once edited  // the
                             // state shown is the applied edit's, not the answer's
    bool m_editing = false;
    bool m_exporting = false;
    int m_documentRevision = 0;
    int m_shownRevision = -1;

    KitIconButton* m_editButton;
    KitIconButton* m_applyButton;
    KitIconButton* m_copyButton;
    KitIconButton* m_exportButton;
    KitSpinner* m_exportSpinner;
    QWidget* m_editorArea;
    KitCard* m_editorCard;
    QPlainTextEdit* m_editor;
    KitText* m_editorError;
    QWidget* m_canvasArea;  // the picture the PNG export captures
    QVBoxLayout* m_canvasLayout;
    InfographicCanvas* m_canvas = nullptr;
    // The canvas of the last document while the text does not read, kept out of the card so that
    // the next document reuses its tiles.
    std::unique_ptr<InfographicCanvas> m_spareCanvas;
    KitText* m_unavailable;
    QPointer<KitMenu> m_menu;
    std::unique_ptr<ViewSync> m_sync;
};

}  // namespace vorlane
