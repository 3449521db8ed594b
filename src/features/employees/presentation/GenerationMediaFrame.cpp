/*
 * Shows the current state of a media job inside one rounded frame. A new result is stored and
 * compared with the last one; a difference either updates the running notice or the player in
 * place, or replaces the whole content widget. The notice, picture and player pointers lead into
 * that content widget, so they are valid only as long as it lives. Content, badge and download
 * button are positioned by hand, without a layout, after each rebuild and resize. Clicks on the
 * picture or the button start coroutines that work from the stored result.
 */
#include "features/employees/presentation/GenerationMediaFrame.h"

#include "features/employees/presentation/GenerationDownloadFace.h"
#include "features/employees/presentation/GenerationImageViewer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaDownload.h"
#include "features/employees/presentation/GenerationProgressNotice.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"

#include "core/async/Spawn.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/Contrast.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/PictureLoader.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorlane {

namespace {

// Fully opaque: the job view skips shadow repaints inside the frame because this fill covers them.
const QColor kFrameFill = QColor::fromRgba(0xFFE9E9E9);
const QColor kErrorRed = QColor::fromRgba(0xFFF05E62);
// The type size of the text widget that shows the asset picture.
constexpr int kAssetTextSize = 12;

// Text on the frame's fixed light grey keeps its theme colour, darkened where it would not read.
constexpr double kTextContrast = 4.5;
constexpr double kBadgeContrast = 3.0;

// The red circle with "!" of the failure notice.
class ErrorMark : public QWidget {
public:
    explicit ErrorMark(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kErrorRed);
        painter.drawEllipse(rect());
        QFont font = this->font();
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        // Text is drawn with the pen, which was switched off for the circle.
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
    }
};

// The failure text, in the secondary text colour as it reads on the frame.
class FrameText : public KitText {
public:
    FrameText(const QString& text, QWidget* parent)
        : KitText(text, 12, QFont::Normal, &AppPalette::textSecondary, parent) {
        // Called here because the base constructor cannot reach this override. The colour is
        // computed from the palette, so it has to be worked out again at each theme change.
        themeChanged();
    }

protected:
    void themeChanged() override {
        setFixedColor(GenerationMediaFrame::readableOnFill(AppPalette::of(this).textSecondary));
        update();
    }
};

// The failure notice: the red mark over the kind's text.
QWidget* errorState(bool isVideo, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("generation-error"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(14);
    // This stretch and the equal one at the end centre the mark and its text vertically.
    layout->addStretch(1);
    layout->addWidget(new ErrorMark(box), 0, Qt::AlignHCenter);
    auto* text =
        new FrameText(isVideo ? QStringLiteral("生成的视频可能涉及版权限制，请修改输入内容后重试")
                              : QStringLiteral("图片生成失败，请修改提示词后重试"),
                      box);
    text->setObjectName(QStringLiteral("generation-error-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

}  // namespace

QColor GenerationMediaFrame::fillColor() { return kFrameFill; }

QColor GenerationMediaFrame::readableOnFill(const QColor& colour) {
    return readableOn(colour, kFrameFill, kTextContrast);
}

GenerationMediaFrame::GenerationMediaFrame(FileDownloadService* downloads, QWidget* parent)
    : Themed<QWidget>(parent), m_downloads(downloads) {
    setObjectName(QStringLiteral("generation-media-frame"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_badge = new KitText(QStringLiteral("AI"), 10, QFont::Bold, &AppPalette::iconMuted, this);
    m_badge->setObjectName(QStringLiteral("generation-ai-badge"));
    // White in both themes; badgeColor adapts the fill behind it instead.
    m_badge->setFixedColor(Qt::white);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setContentsMargins(6, 2, 6, 2);
    m_badge->installEventFilter(this);
    // A 34 px circle in the surface colour at 64 % with the 19 px download icon in the accent.
    auto* button = new GenerationDownloadFace(34, &AppPalette::surface, 0.64, QRectF(7, 7, 19, 19),
                                              &AppPalette::accent);
    m_download = new InteractiveScale(
        button,
        [this] {
            // The result is read at the click, not when the button is made, so the download uses
            // the latest media.
            spawn(
                downloadGenerationMedia(this, m_result.mediaAsset, m_downloads, m_result.mediaUrl));
        },
        QStringLiteral("下载"), 1.008, 0.975, this);
    m_download->setObjectName(QStringLiteral("generation-download-button"));
    m_download->setRadius(-1);
    // Stays hidden until rebuild finds a finished result with media.
    m_download->hide();
}

// A clip has the same height at any width. A picture's height follows its ratio: at a width of 732
// and a parsed ratio of 1.5 it is 488.
int GenerationMediaFrame::heightForWidth(int width) const {
    if (m_result.isVideo) return videoHeight;
    return int(std::lround(width / generation::parseRatio(m_result.ratio)));
}

// The job view centres the frame's holder, and a centred layout item gets no more than its hint,
// so the hint asks for the full content width. In a narrower page the frame shrinks and its height
// follows.
QSize GenerationMediaFrame::sizeHint() const {
    return {GenerationJobView::contentWidth, heightForWidth(GenerationJobView::contentWidth)};
}

QString GenerationMediaFrame::shownState() const {
    switch (m_result.phase) {
        case GenerationPhase::failed:
            return QStringLiteral("failed");
        case GenerationPhase::completed:
            return QStringLiteral("completed");
        default:
            return QStringLiteral("progress");
    }
}

void GenerationMediaFrame::setResult(const GenerationResult& result) {
    // Copied before the overwrite, since both the rebuild and the geometry check need the old
    // values.
    const GenerationResult previous = m_result;
    const bool first = !m_built;
    m_result = result;
    m_built = true;
    // The first call builds the content even when the result equals a default one; later calls
    // with an equal result leave the widgets alone.
    if (first || previous != result) rebuild(first ? GenerationResult{} : previous);
    // The kind and the ratio are the two values heightForWidth depends on, so other changes need
    // no new layout.
    if (first || previous.isVideo != result.isVideo || previous.ratio != result.ratio) {
        updateGeometry();
    }
}

void GenerationMediaFrame::rebuild(const GenerationResult& previous) {
    // False while there is no content yet, which sends the first call to the building branch.
    const bool samePhase =
        m_content && previous.phase == m_result.phase && previous.isVideo == m_result.isVideo;
    // A progress notice stays in place (its pulse and count go on) while the job runs.
    if (samePhase && m_progress && m_result.phase != GenerationPhase::completed &&
        m_result.phase != GenerationPhase::failed) {
        m_progress->setPhase(m_result.phase);
    } else if (samePhase && m_player && m_result.mediaUrl &&
               generation::isWebAddress(m_result.mediaUrl)) {
        // The player exists only for a finished clip, so a changed address is handed to it without
        // replacing the widget.
        m_player->setUrl(*m_result.mediaUrl);
    } else if (m_progress && m_result.phase != GenerationPhase::completed &&
               m_result.phase != GenerationPhase::failed && !samePhase &&
               previous.isVideo == m_result.isVideo) {
        // The job moved from one running phase to another: the notice stays and changes its text.
        // A change of kind does not come here, because the notice takes its kind when it is built.
        m_progress->setPhase(m_result.phase);
    } else {
        // Deleting the content destroys its children too, so the pointers to them are cleared
        // together before anything below can use them.
        delete m_content;
        m_content = nullptr;
        m_progress = nullptr;
        m_picture = nullptr;
        m_assetPicture = nullptr;
        m_player = nullptr;
        if (m_result.phase == GenerationPhase::failed) {
            m_content = errorState(m_result.isVideo, this);
        } else if (m_result.phase == GenerationPhase::completed) {
            auto* box = new QWidget(this);
            box->setObjectName(QStringLiteral("generation-completed"));
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            if (m_result.isVideo) {
                // Without a web address no player is made, and the empty box leaves the grey fill
                // showing.
                if (m_result.mediaUrl && generation::isWebAddress(m_result.mediaUrl)) {
                    m_player = new RemoteVideoPlayer(*m_result.mediaUrl, box);
                    layout->addWidget(m_player);
                }
            } else if (m_result.mediaUrl) {
                // The address is preferred to the asset, in the same order as the download uses.
                m_picture = new NetworkPicture(box);
                m_picture->setObjectName(QStringLiteral("generation-picture"));
                m_picture->setFit(PictureFit::cover);
                if (generation::isWebAddress(m_result.mediaUrl)) {
                    m_picture->setUrl(*m_result.mediaUrl);
                }
                m_picture->setCursor(Qt::PointingHandCursor);
                // Clicks on the picture reach openViewer through this filter.
                m_picture->installEventFilter(this);
                layout->addWidget(m_picture);
            } else if (m_result.mediaAsset) {
                // Created empty: place sets the pixmap, as it depends on the frame's size.
                auto* asset = new KitText(QString(), kAssetTextSize, QFont::Normal,
                                          &AppPalette::textPrimary, box);
                asset->setObjectName(QStringLiteral("generation-picture"));
                asset->setCursor(Qt::PointingHandCursor);
                asset->installEventFilter(this);
                m_assetPicture = asset;
                layout->addWidget(asset);
            }
            m_content = box;
        } else {
            auto* box = new QWidget(this);
            auto* layout = new QVBoxLayout(box);
            layout->addStretch(1);
            // The notice looks for the media frame as its parent's parent to learn what it lies
            // on, so the box has to stay a direct child of the frame with the notice directly
            // inside.
            m_progress = new GenerationProgressNotice(m_result.isVideo, m_result.phase, false, box);
            layout->addWidget(m_progress, 0, Qt::AlignHCenter);
            layout->addStretch(1);
            m_content = box;
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_content->show();
    }
    m_download->setVisible(m_result.phase == GenerationPhase::completed && m_result.hasMedia());
    place();
    update();
}

void GenerationMediaFrame::place() {
    if (m_content) {
        m_content->setGeometry(rect());
        // New content is created above the badge and the button, so it goes to the bottom and they
        // are raised again below.
        m_content->lower();
        // The content is clipped to the rounded frame.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    // The picture is decoded for a given size, so it is told of each new one.
    if (m_picture) m_picture->setFixedPictureSize(size());
    if (m_assetPicture && m_result.mediaAsset) {
        // Cover: the asset scaled to fill the frame, cropped at the centre.
        const qreal ratio = devicePixelRatioF();
        const QPixmap source = assetPixmap(*m_result.mediaAsset, ratio);
        if (!source.isNull() && !size().isEmpty()) {
            // Worked out in device pixels. A frame of 732 by 488 at ratio 2 needs 1464 by 976; a
            // square asset is scaled to 1464 by 1464 and the crop starts 244 pixels down.
            const QSize target = size() * ratio;
            QPixmap scaled =
                source.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            scaled = scaled.copy((scaled.width() - target.width()) / 2,
                                 (scaled.height() - target.height()) / 2, target.width(),
                                 target.height());
            // Makes the device pixels count as the frame's logical size; without it the picture
            // would draw too large on a dense screen.
            scaled.setDevicePixelRatio(ratio);
            // The cast holds because rebuild assigns nothing but a KitText to this pointer.
            static_cast<KitText*>(m_assetPicture)->setPixmap(scaled);
        }
    }
    m_badge->adjustSize();
    m_badge->move(16, 14);
    m_badge->raise();
    m_download->adjustSize();
    // Over a clip the button stands above the player's controls, clear of its bar.
    const int bottom = height() - 16 - (m_player ? RemoteVideoPlayer::controlsHeight : 0);
    m_download->move(width() - 16 - m_download->width(), bottom - m_download->height());
    m_download->raise();
}

void GenerationMediaFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool GenerationMediaFrame::eventFilter(QObject* watched, QEvent* event) {
    // The badge's fill is painted before the label handles the same event. Returning false then
    // lets the label draw its text on top, after this painter has gone out of scope.
    if (watched == m_badge && event->type() == QEvent::Paint) {
        QPainter painter(m_badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColor());
        painter.drawRoundedRect(m_badge->rect(), 6, 6);
        return false;
    }
    const bool picture =
        (m_picture && watched == m_picture) || (m_assetPicture && watched == m_assetPicture);
    // The viewer opens on release of the left button, and the event stops here; other events pass
    // on.
    if (picture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openViewer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QColor GenerationMediaFrame::badgeColor() const {
    // The badge stands out from the frame and its white text from the badge.
    const QColor fill = readableOn(AppPalette::of(this).iconMuted, kFrameFill, kBadgeContrast);
    // Starts from the colour already adjusted to the frame: darkening it further for the white
    // text also takes it further from the light grey, so the first step is not undone.
    return readableOn(fill, Qt::white, kBadgeContrast);
}

void GenerationMediaFrame::openViewer() {
    // A clip plays inside the frame and has no viewer.
    if (m_result.isVideo || !m_result.hasMedia()) return;
    // Spawned because the viewer's task lasts until it closes, and the event handler cannot wait
    // for that.
    spawn(showGenerationImageViewer(this, m_result.mediaAsset, m_downloads, m_result.mediaUrl));
}

void GenerationMediaFrame::paintEvent(QPaintEvent*) {
    // Drawn once per size and pixel ratio: the progress notice's pulse repaints what lies under it
    // on every frame.
    const qreal ratio = devicePixelRatioF();
    if (m_framePicture.isNull() || m_framePicture.deviceIndependentSize() != QSizeF(size()) ||
        !qFuzzyCompare(m_framePicture.devicePixelRatio(), ratio)) {
        // The theme is not part of the check, as the fill is the same in both.
        m_framePicture = QPixmap((QSizeF(size()) * ratio).toSize());
        m_framePicture.setDevicePixelRatio(ratio);
        // The corners outside the rounded shape stay transparent, so the shadow under the frame
        // shows there.
        m_framePicture.fill(Qt::transparent);
        QPainter picture(&m_framePicture);
        drawFrame(picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_framePicture);
}

void GenerationMediaFrame::drawFrame(QPainter& painter) const {
    // The light grey fill; the shadow lies outside, drawn by the page under the frame.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The same radius shapes the content's mask and the shadow, so the three edges meet.
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, kFrameFill);
}

}  // namespace vorlane
