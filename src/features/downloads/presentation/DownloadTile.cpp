/*
 * Draws one download entry and turns clicks on it into signals that carry the entry's key.
 * setState stores the entry and its transfer, adapts the child controls and then calls place(),
 * which lays the buttons out from the right edge. The title and subtitle are not widgets:
 * paintContent draws them into the space textRect() finds to the left of the action button, so
 * place() must have run before the text is painted. park() makes the next setState refresh the
 * whole tile.
 */
#include "features/downloads/presentation/DownloadTile.h"

#include "core/text/Text.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitProgressRing.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlane {

namespace {

constexpr int kIconSize = 28;
constexpr int kLeading = 14;
// The text starts at 14 + 28 + 12 = 54 px.
constexpr int kIconGap = 12;
constexpr int kTrailing = 6;
constexpr int kButton = 36;
constexpr int kRing = 20;
constexpr int kTitlePx = 14;
constexpr int kSubtitlePx = 11;
constexpr int kLineGap = 2;

// Line breaks of outside text shown as spaces.
QString oneLine(QString text) {
    // Replaced one for one, so the length stays the same and "\r\n" becomes two spaces.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QString picture(const char* name) {
    return QStringLiteral("assets/images/original/") + QLatin1String(name) + QStringLiteral(".png");
}

}  // namespace

// Shared by the delete button, the retry button and a failed entry's subtitle.
const QColor DownloadTile::red = QColor::fromRgba(0xFFE94B4B);

// Compares exactly, so the extension must be in lower case, as DownloadItem::extension() gives it.
// An empty or unlisted one gets the "un_file" picture.
QString downloadFileIcon(const QString& extension) {
    if (extension == u"doc" || extension == u"docx" || extension == u"txt") return picture("word");
    if (extension == u"ppt" || extension == u"pptx") return picture("ppt");
    if (extension == u"pdf") return picture("pdf");
    if (extension == u"xls" || extension == u"xlsx" || extension == u"csv") return picture("excel");
    return picture("un_file");
}

// Without a label the size is left out too; a size of 0 or less leaves the label alone.
QString downloadSubtitle(const DownloadItem& item) {
    const QString label = item.statusLabel();
    if (label.isEmpty()) return {};
    if (item.fileSize <= 0) return label;
    return label + QStringLiteral(" · ") + downloadSizeText(item.fileSize);
}

// Sets up what stays the same for each entry, such as the delete button. The pictures given here
// to the icon, the action and the pin are only initial: the first setState finds m_shown false and
// sets them all.
DownloadTile::DownloadTile(QWidget* parent)
    : KitPressable(parent),
      m_icon(KitGlyph::asset(picture("un_file"), kIconSize, &AppPalette::accent, this)),
      m_action(new KitIconButton(picture("download"), 20, kButton, this)),
      m_ring(new KitProgressRing(kRing, 2, &AppPalette::accent, this)),
      m_pin(new KitIconButton(picture("pin"), 19, kButton, this)),
      m_delete(new KitIconButton(picture("del"), 20, kButton, this)) {
    setFixedHeight(tileHeight);
    setRadius(tileRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ring->hide();
    m_pin->setRole(&AppPalette::iconMuted);
    m_delete->setColor(red);
    const QString deleteText = QStringLiteral("删除记录");
    m_delete->setToolTip(deleteText);
    m_delete->setAccessibleName(deleteText);
    connect(this, &QAbstractButton::clicked, this, &DownloadTile::rowClicked);
    connect(m_action, &QAbstractButton::clicked, this, &DownloadTile::actionClicked);
    // The key is read at the click, not captured here, so a reused tile reports the entry it shows
    // by then.
    connect(m_pin, &QAbstractButton::clicked, this, [this] { Q_EMIT pinRequested(key()); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { Q_EMIT deleteRequested(key()); });
}

void DownloadTile::park() {
    // Without this, giving the same state back to a parked tile would return early from setState
    // and leave the object names empty.
    m_shown = false;
    for (QObject* o : {static_cast<QObject*>(this), static_cast<QObject*>(m_action),
                       static_cast<QObject*>(m_ring), static_cast<QObject*>(m_pin),
                       static_cast<QObject*>(m_delete)})
        o->setObjectName(QString());
}

// Works in two steps: what depends on the entry is redone only when the entry differs, while the
// transfer part runs for any change. When progress goes from 0.4 to 0.5 on the same entry, only
// the ring's value, the visibility of ring and button, and the placing are touched.
void DownloadTile::setState(const DownloadTileState& state) {
    if (m_shown && state == m_state) return;
    const bool itemChanged = !m_shown || !(state.item == m_state.item);
    m_shown = true;
    m_state = state;
    const DownloadItem& item = m_state.item;
    const QString k = item.key();
    if (itemChanged) {
        setObjectName(QStringLiteral("download-tile-") + k);
        m_action->setObjectName(QStringLiteral("download-action-") + k);
        m_ring->setObjectName(QStringLiteral("download-progress-") + k);
        m_pin->setObjectName(QStringLiteral("download-pin-") + k);
        m_delete->setObjectName(QStringLiteral("download-delete-") + k);
        setAccessibleName(item.title);
        m_icon->setAsset(downloadFileIcon(item.extension()));
        m_subtitle = downloadSubtitle(item);
        // The same two cases rowClicked() acts on; an entry being generated, or one without an
        // address, cannot be pressed.
        setPressable(item.failed() || item.ready());

        QString tip;
        if (item.failed()) {
            m_action->setAsset(picture("refresh"));
            m_action->setColor(red);
            tip = QStringLiteral("重新生成");
        } else {
            m_action->setAsset(picture("download"));
            // Muted goes with the disabled button below: the entry is still being generated or has
            // no address.
            m_action->setColor(item.ready() ? KitColor(&AppPalette::accent)
                                            : KitColor(&AppPalette::iconMuted));
            tip = item.generating() ? item.statusLabel() : QStringLiteral("下载到系统目录");
        }
        m_action->setEnabled(item.failed() || item.ready());
        m_action->setToolTip(text::toolTip(tip));
        m_action->setAccessibleName(tip);

        const bool exported = item.source == DownloadItemSource::chatExport;
        // Must come before place(), which gives the pin a slot only when it is visible.
        m_pin->setVisible(exported);
        m_pin->setAsset(picture(item.pinned ? "pin_filled" : "pin"));
        const QString pinText = item.pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
        m_pin->setToolTip(pinText);
        m_pin->setAccessibleName(pinText);
        update();
    }
    // The button and the ring share one slot, so exactly one of them is visible. The hidden button
    // is still moved by place() and goes on marking the end of the text.
    m_action->setVisible(!m_state.downloading);
    m_ring->setVisible(m_state.downloading);
    if (m_state.downloading) m_ring->setValue(m_state.progress);
    place();
}

QColor DownloadTile::subtitleColor() const {
    return m_state.item.failed() ? red : AppPalette::of(this).textMuted;
}

// Goes from right to left. In a tile 400 px wide, delete is at 400 - 6 - 36 = 358, the pin at 322
// and the action at 286; without a pin the action moves to 322. The ring is centred in the
// action's slot, (36 - 20) / 2 = 8 px in.
void DownloadTile::place() {
    const int h = height();
    m_icon->move(kLeading, (h - m_icon->height()) / 2);
    int right = width() - kTrailing;
    right -= kButton;
    m_delete->move(right, (h - kButton) / 2);
    // isVisibleTo, not isVisible: the latter is false while the tile itself is hidden, and the pin
    // would lose its slot.
    if (m_pin->isVisibleTo(this)) {
        right -= kButton;
        m_pin->move(right, (h - kButton) / 2);
    }
    right -= kButton;
    m_action->move(right, (h - kButton) / 2);
    m_ring->move(right + (kButton - kRing) / 2, (h - kRing) / 2);
}

// With the action at 286 the text gets 286 - 54 = 232 px. In a very narrow tile the width stops at
// 0 instead of going negative.
QRect DownloadTile::textRect() const {
    const int left = kLeading + kIconSize + kIconGap;
    return QRect(left, 0, std::max(0, m_action->x() - left), height());
}

void DownloadTile::resizeEvent(QResizeEvent*) { place(); }

void DownloadTile::rowClicked() {
    const DownloadItem& item = m_state.item;
    if (item.failed()) {
        Q_EMIT retryRequested(key());
    } else if (item.ready()) {
        Q_EMIT openRequested(key());
    }
}

// Differs from rowClicked() only for a ready entry, which is downloaded here and opened there.
void DownloadTile::actionClicked() {
    if (m_state.item.failed()) {
        Q_EMIT retryRequested(key());
    } else if (m_state.item.ready()) {
        Q_EMIT downloadRequested(key());
    }
}

void DownloadTile::paintBackground(QPainter& painter, const KitControlState&) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    painter.fillPath(shape, AppPalette::of(this).surfaceMuted);
}

void DownloadTile::paintContent(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    const QRect box = textRect();
    const QFont titleFont = tokens::font(kTitlePx);
    const QFontMetrics titleMetrics(titleFont);
    const QString title =
        titleMetrics.elidedText(oneLine(m_state.item.title), Qt::ElideRight, box.width());
    // The height of both lines and their gap is summed first, so the block is centred as a whole;
    // a title without a subtitle is centred alone.
    int blockHeight = titleMetrics.height();
    QFont subtitleFont;
    QString subtitle;
    if (!m_subtitle.isEmpty()) {
        subtitleFont = tokens::font(kSubtitlePx);
        const QFontMetrics metrics(subtitleFont);
        subtitle = metrics.elidedText(oneLine(m_subtitle), Qt::ElideRight, box.width());
        blockHeight += kLineGap + metrics.height();
    }
    int y = box.top() + (box.height() - blockHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(p.textPrimary);
    painter.drawText(QRect(box.left(), y, box.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (subtitle.isEmpty()) return;
    y += titleMetrics.height() + kLineGap;
    painter.setFont(subtitleFont);
    painter.setPen(subtitleColor());
    painter.drawText(QRect(box.left(), y, box.width(), QFontMetrics(subtitleFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subtitle);
}

}  // namespace vorlane
