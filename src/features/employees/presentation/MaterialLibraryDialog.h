#pragma once

#include "core/async/SessionScope.h"
#include "core/network/dto/StorageFileDto.h"
#include "ui/kit/KitCard.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/KeyedRows.h"
#include "ui/widgets/ViewSync.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QStackedWidget;

namespace vorlane {

class ComposerFilePicker;
class GenerationController;
class KitIconButton;
class KitSegmentedControl;
class KitSpinner;
class KitText;
class NetworkPicture;

// One file of the library: its preview (the picture of an image file, else an icon) over a
// footer with its name and a delete button. A click anywhere else picks it.
class MaterialTile : public KitCard {
    Q_OBJECT

public:
    static constexpr int maxWidth = 170;
    static constexpr int tileHeight = 150;
    static constexpr int footerHeight = 42;

    explicit MaterialTile(QWidget* parent = nullptr);

    void setFile(const StorageFileDto& file);
    const StorageFileDto& file() const { return m_file; }
    KitIconButton* deleteButton() const { return m_delete; }
    NetworkPicture* picture() const { return m_picture; }
    // "picture", "broken", "video" or "image": what the preview shows.
    QString previewKind() const;

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StorageFileDto m_file;
    bool m_hasFile = false;
    NetworkPicture* m_picture;
    KitText* m_name;
    KitIconButton* m_delete;
};

// The "真人素材" dialog: the user's reference pictures and clips by type, with upload, deletion
// and the pick of one file (its result). Loads the whole library when it opens; follows the
// controller once per turn, its tiles kept per file id.
class MaterialLibraryDialog : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int maxWidth = 760;
    static constexpr int maxHeight = 560;
    static constexpr int typeIconSize = 16;

    explicit MaterialLibraryDialog(GenerationController* controller, QWidget* parent = nullptr);
    ~MaterialLibraryDialog() override;

    void setFilePicker(std::shared_ptr<ComposerFilePicker> picker);
    // Receives the picked file as the dialog closes with it.
    std::function<void(const StorageFileDto&)> onPicked;
    // Set once the dialog closes with a file.
    const std::optional<StorageFileDto>& picked() const { return m_picked; }

    QString selectedType() const { return m_selectedType; }
    bool isUploading() const { return m_uploading; }
    // "loading", "error", "empty" or "grid".
    QString shownState() const;
    KitIconButton* uploadButton() const { return m_upload; }
    KitIconButton* closeButton() const { return m_close; }
    KitSegmentedControl* typeChoice() const { return m_types; }
    KitIconButton* reloadButton() const { return m_reload; }
    KitText* errorText() const { return m_error; }
    MaterialTile* tile(const QString& id) const { return m_tiles.row(id); }
    QList<MaterialTile*> shownTiles() const;

    void select(const StorageFileDto& file);
    QCoro::Task<> upload();
    QCoro::Task<> remove(StorageFileDto file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void layoutGrid();

    QPointer<GenerationController> m_controller;
    std::shared_ptr<ComposerFilePicker> m_picker;
    ViewSync m_sync;
    SessionScope m_scope;
    QString m_selectedType = QStringLiteral("image");
    bool m_uploading = false;
    bool m_loadStarted = false;
    std::optional<StorageFileDto> m_picked;

    KitIconButton* m_upload;
    KitSpinner* m_uploadSpinner;
    KitIconButton* m_close;
    KitSegmentedControl* m_types;
    QStackedWidget* m_states;
    QWidget* m_loadingPage;
    QWidget* m_errorPage;
    KitText* m_error;
    KitIconButton* m_reload;
    QWidget* m_emptyPage;
    QWidget* m_gridPage;
    QWidget* m_grid;
    // Per file id, in list order.
    KeyedReconcile<StorageFileDto, MaterialTile> m_tiles;
};

// Shows the dialog over the window of `context` and completes with the picked file, or none.
QCoro::Task<std::optional<StorageFileDto>> showMaterialLibrary(
    QWidget* context, GenerationController* controller,
    std::shared_ptr<ComposerFilePicker> picker = {});

}  // namespace vorlane
