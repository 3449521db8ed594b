#pragma once

#include "core/network/dto/AppVersionDto.h"
#include "features/profile/presentation/ProfileCardParts.h"
#include "ui/theme/Themed.h"

#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class SmoothSingleChildScrollView;

// Plain text in 13 px `textSecondary` with lines 1.65 times the font size apart, wrapped to the
// widget's width.
class UpdateDescriptionText : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int fontSize = 13;
    static constexpr qreal lineHeight = 1.65;

    explicit UpdateDescriptionText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_document.toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QTextDocument m_document;
};

// The update card, 674 × 336: "发现新版本", the version, its size, "更新内容" and the description
// (scrolling inside the card), then "稍后再说" and "立即更新". A forced update has neither the
// close mark nor "稍后再说".
class AppUpdateDialog : public ProfileCard {
    Q_OBJECT

public:
    static constexpr int cardWidth = 674;
    static constexpr int cardHeight = 336;
    static QColor highlight() { return QColor::fromRgba(0xFF249DF4); }

    explicit AppUpdateDialog(AppVersionDto version, QWidget* parent = nullptr);

    // "1.50 MB" for a positive byte count, else "--".
    static QString fileSizeText(qint64 bytes);
    // The address to open: an http or https address with a host; none otherwise.
    static std::optional<QUrl> downloadAddress(const QString& downloadUrl);

    const AppVersionDto& version() const { return m_version; }
    void openDownload();

private:
    AppVersionDto m_version;
};

// "发现新版本" over the window of `context`; completes when it closes. A forced update cannot be
// closed (no close button, no "稍后再说", the barrier and Escape keep it).
QCoro::Task<> showAppUpdateDialog(QWidget* context, AppVersionDto version);

}  // namespace vorlane
