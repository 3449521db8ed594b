#pragma once

#include "features/downloads/domain/DownloadItem.h"
#include "ui/kit/KitPressable.h"

#include <QString>

#include <optional>

namespace vorlane {

class KitGlyph;
class KitIconButton;
class KitProgressRing;

// What one row of the download list shows: the entry and its transfer.
struct DownloadTileState {
    DownloadItem item;
    bool downloading = false;
    std::optional<double> progress;  // none while the size is unknown
    bool operator==(const DownloadTileState&) const = default;
};

// The file icon of an extension ("assets/images/original/word.png", ...).
QString downloadFileIcon(const QString& extension);
// The subtitle: the status label and the size text joined by " · "; "" without a status label.
QString downloadSubtitle(const DownloadItem& item);

// One entry of the download list, 58 px high on `surfaceMuted` with radius 18: the file icon,
// the title and subtitle, the action slot (a progress ring during a transfer, else the
// retry or download button), the pin (exports only) and the delete button. A failed entry's
// row retries and a ready entry's row opens; any other row is not pressable.
class DownloadTile : public KitPressable {
    Q_OBJECT

public:
    static constexpr int tileHeight = 58;
    static constexpr qreal tileRadius = 18;
    static const QColor red;

    explicit DownloadTile(QWidget* parent = nullptr);

    const DownloadTileState& state() const { return m_state; }
    // Repaints only what differs from the state shown.
    void setState(const DownloadTileState& state);
    // Taken out of the list to be reused: it answers to no key until it is given a state again.
    void park();
    QString key() const { return m_state.item.key(); }
    QString subtitle() const { return m_subtitle; }
    QColor subtitleColor() const;
    KitGlyph* fileIcon() const { return m_icon; }
    KitIconButton* actionButton() const { return m_action; }
    KitProgressRing* progressRing() const { return m_ring; }
    KitIconButton* pinButton() const { return m_pin; }
    KitIconButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void openRequested(const QString& key);
    void downloadRequested(const QString& key);
    void retryRequested(const QString& key);
    void pinRequested(const QString& key);
    void deleteRequested(const QString& key);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void rowClicked();
    void actionClicked();
    QRect textRect() const;

    DownloadTileState m_state;
    bool m_shown = false;
    QString m_subtitle;
    KitGlyph* m_icon;
    KitIconButton* m_action;
    KitProgressRing* m_ring;
    KitIconButton* m_pin;
    KitIconButton* m_delete;
};

}  // namespace vorlane
