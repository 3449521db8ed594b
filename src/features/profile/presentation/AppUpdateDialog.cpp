/*
 * Builds the card that announces a newer version and shows it as a modal route. The constructor
 * lays everything out once from the version data moved into the card, and forceUpdate decides
 * there which controls exist; showAppUpdateDialog reads the same flag to decide whether the route
 * may be dismissed. A press on the update button runs openDownload, which filters the address
 * through downloadAddress and passes it to LinkOpener. The card stays open after that, and either
 * failure shows a message over it.
 */
#include "features/profile/presentation/AppUpdateDialog.h"

#include "features/profile/presentation/ProfileParts.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitDivider.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/LinkOpener.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// Applied to an 18 px font, so the glyphs show at 22.5 px.
constexpr qreal kTitleScale = 1.25;

// "发现新版本", 18 px bold drawn enlarged from its left edge.
class ScaledTitle : public Themed<QWidget> {
public:
    ScaledTitle(const QString& text, QWidget* parent) : Themed<QWidget>(parent), m_text(text) {
        setFont(tokens::font(18, QFont::Bold));
        setAccessibleName(text);
    }

    // Measured with the unscaled font and then multiplied, rounding up so that the enlarged glyphs
    // are not cut off.
    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text) * kTitleScale)),
                     int(std::ceil(fm.height() * kTitleScale)));
    }
    // A minimum width of 0 lets the header shrink below the title's length; the height does not
    // give way.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Enlarged about the left edge's middle.
        const qreal mid = height() / 2.0;
        // A point passes through these three steps in reverse: up by mid, scaled, down by mid. So
        // y = mid stays where it is and x grows away from 0.
        painter.translate(0, mid);
        painter.scale(kTitleScale, kTitleScale);
        painter.translate(0, -mid);
        painter.setFont(font());
        painter.setPen(AppPalette::of(this).textPrimary);
        // The rectangle is in unscaled units, hence the division: a widget 250 wide gives 200,
        // plus 1 of slack for rounding. Centring in the full height puts the text on mid, the line
        // that the scaling leaves in place.
        painter.drawText(QRectF(0, 0, width() / kTitleScale + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// The sparkle glyph and, 6 to its right, "v" + the version name, both in the update blue.
QWidget* versionLine(const QString& text, QWidget* parent) {
    constexpr int glyphSize = 28;
    auto* line = new QWidget(parent);
    line->setAccessibleName(text);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        new KitGlyph(profileglyph::sparkles, glyphSize, AppUpdateDialog::highlight(), line));
    auto* label = new OneLineText(text, 30, QFont::Medium, &AppPalette::textPrimary, line);
    label->setFixedColor(AppUpdateDialog::highlight());
    label->setMinimumHeight(glyphSize);
    row->addWidget(label, 1);
    return line;
}

}  // namespace

// ---- UpdateDescriptionText ------------------------------------------------------------------

UpdateDescriptionText::UpdateDescriptionText(const QString& text, QWidget* parent)
    : Themed<QWidget>(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_document.setDocumentMargin(0);
    m_document.setDefaultFont(tokens::font(fontSize));
    // The text is never edited, so no undo history is needed.
    m_document.setUndoRedoEnabled(false);
    m_document.setPlainText(text);
    // Every line fontSize × lineHeight apart.
    QTextCursor cursor(&m_document);
    // The format is merged into the blocks that exist now, so this has to follow setPlainText,
    // which makes new ones.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // 13 × 1.65 = 21.45 px for each line, whatever height the font itself asks for.
    format.setLineHeight(fontSize * lineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(format);
    setAccessibleName(text);
}

// Lays the mutable document out at the asked width and leaves it so; paintEvent therefore sets the
// real width again before drawing. The width is raised to at least 1 because QTextDocument takes
// -1 to mean no wrapping at all.
int UpdateDescriptionText::heightForWidth(int width) const {
    m_document.setTextWidth(std::max(1, width));
    return int(std::ceil(m_document.size().height()));
}

QSize UpdateDescriptionText::sizeHint() const {
    // Without a width of its own the text assumes the card's inner width: 674 less the two side
    // margins of 26 is 622.
    const int w = width() > 0 ? width() : AppUpdateDialog::cardWidth - 52;
    return {w, heightForWidth(w)};
}

void UpdateDescriptionText::paintEvent(QPaintEvent* event) {
    m_document.setTextWidth(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout draws text without a colour of its own in the palette's Text colour. It is looked
    // up at each paint, so a repaint is enough after a theme change.
    context.palette.setColor(QPalette::Text, AppPalette::of(this).textSecondary);
    // This clip lets the layout pass over blocks outside the exposed area; the painter's clip
    // below cuts the lines that straddle its edge.
    context.clip = QRectF(event->rect());
    painter.setClipRect(event->rect());
    m_document.documentLayout()->draw(&painter, context);
}

// ---- AppUpdateDialog ------------------------------------------------------------------------

AppUpdateDialog::AppUpdateDialog(AppVersionDto version, QWidget* parent)
    : ProfileCard(QSize(cardWidth, cardHeight), QSize(300, 260), parent),
      m_version(std::move(version)) {
    setObjectName(QStringLiteral("app-update-dialog"));
    // Read from the member, as the parameter has already been moved from.
    const bool forced = m_version.forceUpdate;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 21);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new ScaledTitle(QStringLiteral("发现新版本"), this), 1, Qt::AlignVCenter);
    if (!forced) {
        KitIconButton* close = CloseButton::create(this);
        close->setObjectName(QStringLiteral("update-close-button"));
        connect(close, &QAbstractButton::clicked, this,
                [this] { closeDialogRoute(this, ModalBarrier::dismissed); });
        header->addWidget(close, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addLayout(header);

    QWidget* versionRow = versionLine(QStringLiteral("v") + m_version.versionName, this);
    versionRow->setObjectName(QStringLiteral("update-version"));
    column->addWidget(versionRow);
    column->addSpacing(9);
    auto* size = new KitText(QStringLiteral("包大小 ") + fileSizeText(m_version.fileSize), 12,
                             QFont::Normal, &AppPalette::textMuted, this);
    size->setObjectName(QStringLiteral("update-size"));
    size->setTextFormat(Qt::PlainText);
    column->addWidget(size);
    column->addSpacing(16);
    column->addWidget(new KitDivider(Qt::Horizontal, this));
    column->addSpacing(16);
    auto* contentTitle =
        new KitText(QStringLiteral("更新内容"), 16, QFont::Bold, &AppPalette::textPrimary, this);
    contentTitle->setTextFormat(Qt::PlainText);
    column->addWidget(contentTitle);
    column->addSpacing(13);

    auto* description = new UpdateDescriptionText(m_version.updateDesc);
    description->setObjectName(QStringLiteral("update-description"));
    auto* scroll = new SmoothSingleChildScrollView(description, Qt::Vertical, {}, nullptr, this);
    scroll->setObjectName(QStringLiteral("update-description-scroll"));
    // Keeps one line of the description in view when the card shrinks: 21.45 rounded up to 22.
    scroll->setMinimumHeight(
        int(std::ceil(UpdateDescriptionText::fontSize * UpdateDescriptionText::lineHeight)));
    // The only item of the column with a stretch, so height gained or lost goes to the description
    // first.
    column->addWidget(scroll, 1);
    column->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(11);
    if (!forced) {
        KitButton* later = UpdateButton::create(
            QStringLiteral("稍后再说"), &AppPalette::surfaceMuted, &AppPalette::textPrimary, this);
        later->setObjectName(QStringLiteral("update-later-button"));
        connect(later, &QAbstractButton::clicked, this,
                [this] { closeDialogRoute(this, ModalBarrier::dismissed); });
        buttons->addWidget(later, 1);
    }
    KitButton* now =
        UpdateButton::create(QStringLiteral("立即更新"), highlight(), QColor(Qt::white), this);
    now->setObjectName(QStringLiteral("update-now-button"));
    connect(now, &QAbstractButton::clicked, this, [this] { openDownload(); });
    buttons->addWidget(now, 1);
    column->addLayout(buttons);
    resize(cardWidth, cardHeight);
}

QString AppUpdateDialog::fileSizeText(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("--");
    // 1048576 is 1024 × 1024, so 1572864 bytes give "1.50 MB". A very small file, such as one of
    // 1000 bytes, shows as "0.00 MB".
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

std::optional<QUrl> AppUpdateDialog::downloadAddress(const QString& downloadUrl) {
    // Strict mode refuses malformed text where the default mode would repair it. Blanks around the
    // address are cut first, so that they do not spoil a good one.
    const QUrl url(downloadUrl.trimmed(), QUrl::StrictMode);
    // An empty address is not valid either, so a version without a download ends here.
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    // A text such as "http:setup" has an accepted scheme but names no host.
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

void AppUpdateDialog::openDownload() {
    const std::optional<QUrl> url = downloadAddress(m_version.downloadUrl);
    if (!url) {
        showProfileMessage(this, QStringLiteral("下载地址暂不可用"));
        return;
    }
    if (!LinkOpener::current().openWebLink(*url))
        showProfileMessage(this, QStringLiteral("无法打开下载地址"));
}

QCoro::Task<> showAppUpdateDialog(QWidget* context, AppVersionDto version) {
    // Without a context nothing is shown and the task completes at once.
    if (!context) co_return;
    // Read before the version is moved into the card.
    const bool forced = version.forceUpdate;
    auto* card = new AppUpdateDialog(std::move(version));
    DialogRouteStyle style;
    style.radius = ProfileCard::cornerRadius;
    style.focusFirstControl = false;
    // The route's half of the forced rule: leaving out the buttons alone would still let the
    // barrier dismiss the card.
    style.dismissible = !forced;
    co_await showDialogRoute(context, card, style);
}

}  // namespace vorlane
