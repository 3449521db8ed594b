#pragma once

#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class KitPressable;
class NetworkPicture;

// A 50 px reference slot: the picked picture (or the slot's icon), a remove badge once it holds
// something, an add badge while it can pick, and its caption.
class GenerationUploadTile : public Themed<QWidget> {
    Q_OBJECT

public:
    GenerationUploadTile(QString iconAsset, std::optional<QString> label, bool showsPreview,
                         QWidget* parent = nullptr);

    void setContent(std::optional<QByteArray> bytes, std::optional<QString> fileName,
                    std::optional<QString> url);
    void setCallbacks(std::function<void()> onTap, std::function<void()> onRemove);
    bool hasContent() const;
    KitPressable* box() const { return m_box; }
    KitPressable* removeBadge() const { return m_remove; }
    NetworkPicture* picture() const { return m_picture; }
    // The picture shows (not the icon).
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    QString m_iconAsset;
    bool m_showsPreview;
    std::optional<QByteArray> m_bytes;
    std::optional<QString> m_fileName;
    std::optional<QString> m_url;
    std::function<void()> m_onTap;
    std::function<void()> m_onRemove;
    KitPressable* m_box;
    NetworkPicture* m_picture;
    KitPressable* m_remove;
    QWidget* m_addBadge;
};

}  // namespace vorlane
