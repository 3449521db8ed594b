#pragma once

#include "core/async/SessionScope.h"
#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "features/chat/domain/ChatAttachment.h"
#include "ui/kit/KitPressable.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

class AttachmentIcon;
class ElidedText;
class KitGlyph;
class KitIconButton;
class KitSpinner;
class TransferRing;

// Opens a local file with the system's default program, never through a shell and without
// waiting for it. A program (FileDownloadService::isExecutableKind) is not launched: its folder
// opens instead. An empty path does nothing; a failure to start is not reported.
QCoro::Task<> openLocalAttachment(const ChatAttachment& attachment, FilePlatform& platform);

// The program's file platform for opening local attachments (the system's form).
std::shared_ptr<FilePlatform> defaultAttachmentPlatform();

// One file attachment as a card: its icon, its name over its status line, and at the end what
// fits its state (a transfer ring, a failure mark, a generating ring, or the preview mark and the
// download button). A tap, Enter or Space opens it (through the preview cache for a remote file,
// with its default program for a local one, a retry for a failed export); the download button
// saves it under a chosen name. At most one transfer runs at a time; its state belongs to the
// card and survives the attachment being replaced.
class MessageFileAttachment : public KitPressable {
    Q_OBJECT

public:
    using RetryExport = std::function<void(const QString& exportId)>;

    static constexpr int cardWidth = 260;
    static constexpr int minimumCardHeight = 42;

    MessageFileAttachment(const ChatAttachment& attachment, FileDownloadService* downloads,
                          RetryExport onRetryExport, QWidget* parent = nullptr);
    ~MessageFileAttachment() override;

    // Shows a replaced attachment (same id, new status); the transfer state stays.
    void setAttachment(const ChatAttachment& attachment);
    void setDownloads(FileDownloadService* downloads);
    void setOnRetryExport(RetryExport onRetryExport);
    // Where local files open; null means the system's.
    void setFilePlatform(std::shared_ptr<FilePlatform> platform);

    const ChatAttachment& attachment() const { return m_attachment; }
    bool opening() const { return m_opening; }
    bool saving() const { return m_saving; }
    // The running transfer's fraction; none while unknown or idle.
    std::optional<double> progress() const { return m_progress; }
    // Whether the download button is offered: a ready attachment with a non-blank address.
    static bool canSave(const ChatAttachment& attachment);
    // The status line under the name.
    static QString statusLabel(const ChatAttachment& attachment);

    // A tap on the card.
    void open();
    // The download button.
    void saveAs();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    enum class EndPart { none, transfer, failed, generating, idle };

    void refresh();
    void setProgress(qint64 received, std::optional<qint64> total);
    DownloadProgress progressCallback();
    void showMessage(const QString& text);
    enum class Transfer { preview, saveAs };
    // Downloads for a preview or saves a copy: the card is busy meanwhile, and its outcome
    // shows in the message bar.
    QCoro::Task<> runTransfer(Transfer kind, QString url, QString name);
    QWidget* endWidget(EndPart part);

    ChatAttachment m_attachment;
    FileDownloadService* m_downloads;
    RetryExport m_onRetryExport;
    std::shared_ptr<FilePlatform> m_platform;
    bool m_opening = false;
    bool m_saving = false;
    std::optional<double> m_progress;

    AttachmentIcon* m_icon;
    ElidedText* m_name;
    ElidedText* m_status;
    QWidget* m_end;
    TransferRing* m_ring = nullptr;
    KitGlyph* m_failedMark = nullptr;
    KitSpinner* m_generatingRing = nullptr;
    QWidget* m_idle = nullptr;
    KitGlyph* m_previewMark = nullptr;
    KitIconButton* m_saveButton = nullptr;
    EndPart m_endPart = EndPart::none;
    SessionScope m_session;
};

}  // namespace vorlane
