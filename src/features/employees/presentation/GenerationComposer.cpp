#include "features/employees/presentation/GenerationComposer.h"

#include "features/employees/presentation/GenerationGlyphs.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

namespace glyph = generationglyph;

const QString kImageAsset = QStringLiteral("assets/images/original/g_image.png");
const QString kVideoAsset = QStringLiteral("assets/images/original/g_video.png");
const QString kVoiceAsset = QStringLiteral("assets/images/original/voice.png");
const QString kCloseAsset = QStringLiteral("assets/images/original/close.png");
const QString kOkAsset = QStringLiteral("assets/images/original/ok.png");
const QString kFirstLast = QStringLiteral("首尾帧");
const QString kReference = QStringLiteral("参考图");
const QColor kPolishBlue = QColor::fromRgba(0xFF1689F4);
const QColor kSelectedFill = QColor::fromRgba(0x151877F2);
const QColor kChipBorder = QColor::fromRgba(0xFF6AA5FF);
const QColor kChipGlow = QColor::fromRgba(0x246AA5FF);
constexpr int kAnimationMs = 160;
constexpr int kToolbarHeight = 36;

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

QIcon glyphIcon(QChar g, int size, const QColor& colour, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    KitGlyph::paint(p, QRectF(0, 0, size, size), g, colour);
    p.end();
    return QIcon(pixmap);
}

// A plain painted box of the tiles: clickable when it picks.
class TileBox : public KitPressable {
public:
    explicit TileBox(QWidget* parent) : KitPressable(parent) {
        setFixedSize(50, 50);
        setRadius(10);
    }
    QString iconAsset;
    bool showIcon = true;

protected:
    void paintBackground(QPainter& painter, const KitControlState&) override {
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        if (!showIcon) return;
        painter.drawImage(QRectF((50 - 23) / 2, (50 - 23) / 2, 23, 23),
                          AssetIcon::render(iconAsset, QSizeF(23, 23),
                                            AppPalette::of(this).iconMuted, devicePixelRatioF()));
    }
};

// A round black badge with a white cross (remove, 18 px) or plus (add, 16 px).
class Badge : public KitPressable {
public:
    Badge(bool remove, QWidget* parent) : KitPressable(parent), m_remove(remove) {
        const int side = remove ? 18 : 16;
        setFixedSize(side, side);
        setRadius(-1);
        if (!remove) setPressable(false);
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(rect());
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        const qreal r = width() * 0.22;
        if (m_remove) {
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        } else {
            painter.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            painter.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
        }
    }

private:
    bool m_remove;
};

// The mode chip of the video toolbar: the mode's text and a down arrow.
class ModeChip : public KitPressable {
public:
    explicit ModeChip(QWidget* parent) : KitPressable(parent) {
        setRadius(8);
        setFixedHeight(34);
        QFont f = font();
        f.setPixelSize(13);
        setFont(f);
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 10 + 4 + 14, 34};
    }

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override {
        const AppPalette& p = AppPalette::of(this);
        if (!state.enabled) painter.setOpacity(0.45);
        painter.setPen(p.textPrimary);
        painter.setFont(font());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        painter.drawText(QRectF(5, 0, textWidth, height()), Qt::AlignVCenter, text());
        KitGlyph::paint(painter, QRectF(5 + textWidth + 4, (height() - 14) / 2.0, 14, 14),
                        glyph::chevronDown, p.textSecondary);
    }
};

// The static tile of the reference material row.
class MaterialPlaceholder : public Themed<QWidget> {
public:
    MaterialPlaceholder(QChar icon, QString label, QWidget* parent)
        : Themed<QWidget>(parent), m_icon(icon), m_label(std::move(label)) {
        setFixedSize(64, 62);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
        QFont f = font();
        f.setPixelSize(11);
        const QFontMetrics metrics(f);
        const qreal top = (height() - 19 - 4 - metrics.height()) / 2.0;
        KitGlyph::paint(painter, QRectF((width() - 19) / 2.0, top, 19, 19), m_icon, p.accent);
        painter.setFont(f);
        painter.setPen(p.textMuted);
        painter.drawText(QRectF(0, top + 23, width(), metrics.height()), Qt::AlignHCenter, m_label);
    }

private:
    QChar m_icon;
    QString m_label;
};

// A tile of the public materials: a muted rounded box with a person or a landscape outline.
class PublicTile : public Themed<QWidget> {
public:
    PublicTile(bool person, QWidget* parent) : Themed<QWidget>(parent), m_person(person) {
        setFixedSize(62, 54);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, p.surfaceMuted);
        KitGlyph::paint(painter, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22),
                        m_person ? glyph::user : glyph::mountain, p.iconMuted);
    }

private:
    bool m_person;
};

// A row that flips the sound switch wherever it is clicked.
class ClickRow : public QWidget {
public:
    std::function<void()> onClick;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick) {
            onClick();
        }
    }
};

int chipWidth(const QString& text) {
    if (text == u"普清480p" || text == u"高清720p") return 85;
    if (text == u"高清1080p") return 96;
    if (text == u"标准" || text == u"高清") return 52;
    return text.size() > 3 ? 50 : 43;
}

KitChoiceChip* settingsChoice(const QString& text, QWidget* parent) {
    KitChoiceChip::Style style;
    style.width = chipWidth(text);
    style.height = 36;
    style.radius = 8;
    style.checkMark = false;
    style.fill = &AppPalette::surface;
    style.checkedFill = &AppPalette::surface;
    style.checkedBorder = kChipBorder;
    style.checkedGlow = kChipGlow;
    style.label = &AppPalette::textSecondary;
    style.pixelSize = 13;
    style.centred = true;
    auto* chip = new KitChoiceChip(text, style, parent);
    chip->setObjectName(QStringLiteral("generation-choice-") + text);
    return chip;
}

// A picture of the reference row a mode switch replaced, shown while it leaves: `shown` of its
// width (from the left) at `shown` opacity.
class UploadsSnapshot : public QWidget {
public:
    UploadsSnapshot(QPixmap picture, QWidget* parent)
        : QWidget(parent), m_picture(std::move(picture)) {
        setObjectName(QStringLiteral("generation-uploads-leaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setShown(double shown) {
        m_shown = std::clamp(shown, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_shown);
        painter.setClipRect(QRectF(0, 0, width() * m_shown, height()));
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_shown = 1;
};

}  // namespace

// ---- tool button ----

GenerationToolButton::GenerationToolButton(QChar glyph, int glyphSize, QString text, QColor colour,
                                           QWidget* parent)
    : KitPressable(parent),
      m_glyph(glyph),
      m_glyphSize(glyphSize),
      m_text(std::move(text)),
      m_colour(colour),
      m_selection(new AnimatedValue(0, this)),
      m_enabled(new AnimatedValue(1, this)),
      m_spinner(new KitSpinner(18, 2, &AppPalette::accent, this)) {
    setRadius(8);
    setFixedHeight(34);
    m_spinner->hide();
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    connect(m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_enabled, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void GenerationToolButton::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    m_selection->animateTo(selected ? 1 : 0, 90);
}

void GenerationToolButton::setText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    updateGeometry();
    update();
}

void GenerationToolButton::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
    updateGeometry();
    update();
}

double GenerationToolButton::contentOpacity() const {
    return 0.45 + 0.55 * std::clamp(m_enabled->value(), 0.0, 1.0);
}

QSize GenerationToolButton::sizeHint() const {
    int width = 10 + (m_busy ? 18 : m_glyphSize);
    if (!m_busy && !m_text.isEmpty()) width += 4 + fontMetrics().horizontalAdvance(m_text);
    return {width, 34};
}

void GenerationToolButton::changeEvent(QEvent* event) {
    KitPressable::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) m_enabled->animateTo(isEnabled() ? 1 : 0, 90);
}

void GenerationToolButton::paintBackground(QPainter& painter, const KitControlState&) {
    QColor fill = kSelectedFill;
    fill.setAlphaF(fill.alphaF() * std::clamp(m_selection->value(), 0.0, 1.0));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);
}

void GenerationToolButton::paintContent(QPainter& painter, const KitControlState&) {
    if (m_busy) {
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
        return;
    }
    painter.setOpacity(contentOpacity());
    const QColor colour = m_colour.isValid() ? m_colour : AppPalette::of(this).textPrimary;
    KitGlyph::paint(painter, QRectF(5, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize),
                    m_glyph, colour);
    if (m_text.isEmpty()) return;
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(5 + m_glyphSize + 4, 0, width(), height()), Qt::AlignVCenter, m_text);
}

// ---- upload tile ----

GenerationUploadTile::GenerationUploadTile(QString iconAsset, std::optional<QString> label,
                                           bool showsPreview, QWidget* parent)
    : Themed<QWidget>(parent), m_iconAsset(std::move(iconAsset)), m_showsPreview(showsPreview) {
    auto* box = new TileBox(this);
    box->iconAsset = m_iconAsset;
    m_box = box;
    m_picture = new NetworkPicture(m_box);
    m_picture->setFit(PictureFit::cover);
    m_picture->setCornerRadius(10);
    m_picture->setFixedPictureSize(QSize(50, 50));
    m_picture->setGeometry(0, 0, 50, 50);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->hide();
    connect(m_picture, &NetworkPicture::failedToLoad, this, &GenerationUploadTile::sync);
    connect(m_picture, &NetworkPicture::loaded, this, &GenerationUploadTile::sync);
    m_remove = new Badge(true, this);
    m_remove->setObjectName(QStringLiteral("generation-reference-remove"));
    m_remove->setToolTip(QStringLiteral("移除"));
    m_addBadge = new Badge(false, this);
    connect(m_box, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) m_onTap();
    });
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_onRemove) m_onRemove();
    });
    auto* layout = new QVBoxLayout(this);
    // Room for the badges that overlap the box's corners by 4 px.
    layout->setContentsMargins(0, 4, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(m_box, 0, Qt::AlignLeft);
    if (label) {
        auto* caption = new KitText(*label, 10, QFont::Normal, &AppPalette::textMuted, this);
        caption->setObjectName(QStringLiteral("generation-tile-caption"));
        layout->addWidget(caption, 0, Qt::AlignLeft);
    }
    sync();
}

bool GenerationUploadTile::hasContent() const {
    return m_bytes.has_value() || (m_url && !m_url->isEmpty());
}

bool GenerationUploadTile::showsPicture() const {
    return m_picture->isVisible() && !m_picture->failed();
}

void GenerationUploadTile::setContent(std::optional<QByteArray> bytes,
                                      std::optional<QString> fileName, std::optional<QString> url) {
    const bool sameBytes = bytes.has_value() == m_bytes.has_value() &&
                           (!bytes || bytes->constData() == m_bytes->constData());
    const bool changed = !sameBytes || url != m_url;
    m_bytes = std::move(bytes);
    m_fileName = std::move(fileName);
    m_url = std::move(url);
    if (changed && m_showsPreview) {
        if (m_bytes) {
            m_picture->setBytes(*m_bytes);
        } else if (m_url && !m_url->isEmpty()) {
            const QUrl parsed(*m_url, QUrl::TolerantMode);
            const QString scheme = parsed.scheme().toLower();
            // Only web addresses are fetched; anything else is a picture that cannot load.
            m_picture->setUrl((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty()
                                  ? *m_url
                                  : QString());
        } else {
            m_picture->setUrl(QString());
        }
    }
    m_picture->setAccessibleName(m_fileName.value_or(QString()));
    sync();
}

void GenerationUploadTile::setCallbacks(std::function<void()> onTap,
                                        std::function<void()> onRemove) {
    m_onTap = std::move(onTap);
    m_onRemove = std::move(onRemove);
    sync();
}

void GenerationUploadTile::sync() {
    const bool content = hasContent();
    const bool picture = content && m_showsPreview && !m_picture->failed() &&
                         (m_bytes.has_value() || !m_picture->url().isEmpty());
    m_picture->setVisible(picture);
    static_cast<TileBox*>(m_box)->showIcon = !picture || !m_picture->hasPicture();
    m_box->setEnabled(bool(m_onTap));
    m_box->setObjectName(m_onTap ? QStringLiteral("generation-reference-upload-button")
                                 : QString());
    m_remove->setVisible(content);
    m_addBadge->setVisible(!content && m_onTap);
    // The remove badge overlaps the top right corner by 4 px, the add badge the bottom right.
    m_remove->move(50 + 4 - 18, 0);
    m_addBadge->move(50 + 4 - 16, 4 + 50 + 4 - 16);
    m_remove->raise();
    m_addBadge->raise();
    m_box->update();
}

void GenerationUploadTile::paintEvent(QPaintEvent*) {}

// ---- settings panel ----

GenerationSettingsPanel::GenerationSettingsPanel(bool isVideo, QWidget* parent)
    : Themed<QWidget>(parent), m_isVideo(isVideo) {
    setObjectName(QStringLiteral("generation-settings-panel"));
    setFixedHeight(isVideo ? videoHeight : imageHeight);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* title =
        new KitText(isVideo ? QStringLiteral("视频参数设置") : QStringLiteral("图片参数设置"), 18,
                    QFont::Medium, &AppPalette::textPrimary, content);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = KitIconButton::glyph(glyph::close, 16, 28, content);
    close->setObjectName(QStringLiteral("generation-settings-close"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setRadius(8);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks && m_callbacks->onToggleSettings) m_callbacks->onToggleSettings();
    });
    header->addWidget(close);
    column->addLayout(header);

    const auto choose = [this](auto member) {
        return [this, member](const QString& value) {
            if (m_callbacks && m_callbacks->*member) (m_callbacks->*member)(value);
        };
    };
    if (!isVideo) {
        column->addWidget(group(content, QStringLiteral("图片比例"),
                                {"21:9", "16:9", "4:3", "1:1", "3:4", "9:16"},
                                choose(&GenerationComposerCallbacks::onRatioChanged)));
        m_ratioChips = content->findChildren<KitChoiceChip*>();
        column->addWidget(group(content, QStringLiteral("图片质量"), {"标准", "高清"},
                                choose(&GenerationComposerCallbacks::onQualityChanged)));
    } else {
        column->addWidget(group(content, QStringLiteral("视频比例"),
                                {"16:9", "4:3", "1:1", "3:4", "9:16", "21:9"},
                                choose(&GenerationComposerCallbacks::onRatioChanged)));
        m_ratioChips = content->findChildren<KitChoiceChip*>();
        QStringList seconds;
        for (int s = 4; s <= 15; ++s) seconds << QString::number(s) + u's';
        column->addWidget(
            group(content, QStringLiteral("视频时长"), seconds, [this](const QString& value) {
                if (m_callbacks && m_callbacks->onDurationChanged) {
                    m_callbacks->onDurationChanged(value.chopped(1).toInt());
                }
            }));
        column->addWidget(group(content, QStringLiteral("视频分辨率"),
                                {"普清480p", "高清720p", "高清1080p"},
                                choose(&GenerationComposerCallbacks::onQualityChanged)));
    }
    const QList<KitChoiceChip*> all = content->findChildren<KitChoiceChip*>();
    for (KitChoiceChip* chip : all) {
        if (m_ratioChips.contains(chip)) continue;
        if (chip->text().endsWith(u's') && chip->text().size() <= 3) {
            m_durationChips << chip;
        } else {
            m_qualityChips << chip;
        }
    }

    if (isVideo) {
        column->addSpacing(34);
        auto* row = new ClickRow(content);
        row->setObjectName(QStringLiteral("generation-audio-row"));
        row->setCursor(Qt::PointingHandCursor);
        row->onClick = [this] {
            if (m_callbacks && m_callbacks->onToggleAudio) m_callbacks->onToggleAudio();
        };
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new KitText(QStringLiteral("背景音乐"), 14, QFont::Normal,
                                         &AppPalette::textPrimary, row));
        rowLayout->addStretch(1);
        m_audio = new KitSwitch(KitSwitch::Metrics::mini(), row);
        m_audio->setObjectName(QStringLiteral("generation-audio-switch"));
        m_audio->setPressable(false);
        rowLayout->addWidget(m_audio);
        column->addWidget(row);

        column->addSpacing(16);
        column->addWidget(new KitText(QStringLiteral("真人素材"), 14, QFont::Normal,
                                      &AppPalette::textPrimary, content));
        column->addSpacing(8);
        auto* materials = new QHBoxLayout();
        materials->setSpacing(10);
        materials->addWidget(
            new MaterialPlaceholder(glyph::image, QStringLiteral("参考图片"), content));
        materials->addWidget(
            new MaterialPlaceholder(glyph::camera, QStringLiteral("参考视频"), content));
        materials->addStretch(1);
        auto* manage = new KitButton(KitButton::Variant::text, QStringLiteral("管理"), content);
        manage->setObjectName(QStringLiteral("manage-materials-button"));
        manage->setIcon(glyphIcon(glyph::settings, 16, AppPalette::of(this).textPrimary, 2));
        connect(manage, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks && m_callbacks->onManageMaterials) m_callbacks->onManageMaterials();
        });
        materials->addWidget(manage);
        column->addLayout(materials);
        column->addSpacing(6);
        column->addWidget(new KitText(QStringLiteral("暂无数据"), 12, QFont::Normal,
                                      &AppPalette::textMuted, content));
        column->addSpacing(16);
        column->addWidget(new KitText(QStringLiteral("公共素材"), 14, QFont::Normal,
                                      &AppPalette::textPrimary, content));
        column->addSpacing(8);
        // The list scrolls sideways inside the panel, so it sets no width of its own.
        auto* strip = new QWidget();
        auto* tiles = new QHBoxLayout(strip);
        tiles->setContentsMargins(0, 0, 0, 0);
        tiles->setSpacing(10);
        for (int i = 0; i < 9; ++i) tiles->addWidget(new PublicTile(i % 2 == 0, strip));
        tiles->addStretch(1);
        auto* list =
            new SmoothSingleChildScrollView(strip, Qt::Horizontal, QMargins(), nullptr, content);
        list->setObjectName(QStringLiteral("generation-public-materials"));
        list->setScrollBarOverlays(true);
        list->setFixedHeight(54);
        list->setMinimumWidth(0);
        column->addWidget(list);
    }
    column->addStretch(1);

    auto* scroll = new SmoothSingleChildScrollView(content, Qt::Vertical, QMargins(16, 12, 16, 14),
                                                   nullptr, this);
    scroll->setObjectName(QStringLiteral("generation-settings-scroll"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 1);
    root->addWidget(scroll);
}

QWidget* GenerationSettingsPanel::group(QWidget* parent, const QString& label,
                                        const QStringList& values,
                                        std::function<void(const QString&)> onChoose) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 14, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new KitText(label, 14, QFont::Normal, &AppPalette::textPrimary, box));
    auto* chips = new QWidget(box);
    auto* wrap = new KitWrapLayout(8, 8, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const QString& value : values) {
        KitChoiceChip* chip = settingsChoice(value, chips);
        connect(chip, &QAbstractButton::clicked, this, [onChoose, value] { onChoose(value); });
        wrap->addWidget(chip);
    }
    layout->addWidget(chips);
    return box;
}

KitChoiceChip* GenerationSettingsPanel::chip(const QString& label) const {
    for (KitChoiceChip* c : findChildren<KitChoiceChip*>()) {
        if (c->text() == label) return c;
    }
    return nullptr;
}

void GenerationSettingsPanel::setState(const GenerationComposerState& state,
                                       const GenerationComposerCallbacks* callbacks) {
    m_callbacks = callbacks;
    // A chip shows as selected when its text equals the value ("1K" selects none).
    const auto mark = [](const QList<KitChoiceChip*>& chips, const QString& value) {
        for (KitChoiceChip* chip : chips) chip->setChecked(chip->text() == value);
    };
    mark(m_ratioChips, state.ratio);
    mark(m_qualityChips, state.quality);
    mark(m_durationChips, QString::number(state.durationSeconds) + u's');
    if (m_audio) m_audio->setChecked(state.generateAudio);
}

void GenerationSettingsPanel::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), p.border);
}

// ---- composer ----

GenerationComposer::GenerationComposer(bool isVideo, QWidget* parent)
    : Themed<QWidget>(parent),
      m_isVideo(isVideo),
      m_height(new AnimatedValue(0, this)),
      m_uploadsSwap(new AnimatedValue(1, this)) {
    setObjectName(QStringLiteral("generation-composer"));
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);

    m_prompt = new KitTextArea(2, this);
    m_prompt->setObjectName(QStringLiteral("generation-prompt-field"));
    m_prompt->setBare(true);
    m_prompt->setMinLines(1);
    m_prompt->setPlaceholderText(isVideo ? QStringLiteral("输入您的问题...")
                                         : QStringLiteral("输入你想要的效果"));
    QFont promptFont = m_prompt->font();
    promptFont.setPixelSize(15);
    m_prompt->setFont(promptFont);
    m_prompt->installEventFilter(this);

    m_panel = new GenerationSettingsPanel(isVideo, this);
    m_panel->hide();

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("generation-toolbar"));
    if (isVideo) {
        auto* chip = new ModeChip(m_toolbar);
        chip->setObjectName(QStringLiteral("generation-mode-chip"));
        chip->setToolTip(QStringLiteral("生成模式"));
        connect(chip, &QAbstractButton::clicked, this, &GenerationComposer::openModeMenu);
        m_modeChip = chip;
    }
    m_settings = new GenerationToolButton(glyph::tune, 20, QString(), QColor(), m_toolbar);
    m_settings->setObjectName(QStringLiteral("generation-settings-button"));
    m_settings->setToolTip(isVideo ? QStringLiteral("视频参数设置")
                                   : QStringLiteral("图片参数设置"));
    m_polish = new GenerationToolButton(glyph::sparkles, 17, QStringLiteral("AI润色"), kPolishBlue,
                                        m_toolbar);
    m_polish->setObjectName(QStringLiteral("generation-polish-button"));
    m_polish->setToolTip(QStringLiteral("AI润色"));
    m_recordLabel =
        new KitText(QString(), 12, QFont::Normal, &AppPalette::textSecondary, m_toolbar);
    m_recordLabel->setObjectName(QStringLiteral("generation-record-duration"));
    m_recordCancel = new KitIconButton(kCloseAsset, 18, 30, m_toolbar);
    m_recordCancel->setObjectName(QStringLiteral("generation-record-cancel"));
    m_recordCancel->setColor(&AppPalette::accent);
    m_recordCancel->setToolTip(QStringLiteral("取消录音"));
    m_recordConfirm = new KitIconButton(kOkAsset, 18, 30, m_toolbar);
    m_recordConfirm->setObjectName(QStringLiteral("generation-record-confirm"));
    m_recordConfirm->setColor(&AppPalette::accent);
    m_recordConfirm->setToolTip(QStringLiteral("完成录音"));
    m_voice = new KitIconButton(kVoiceAsset, 20, 32, m_toolbar);
    m_voice->setObjectName(QStringLiteral("generation-voice-button"));
    m_voice->setColor(&AppPalette::accent);
    auto* sendPicture = new SendFace();
    m_sendPicture = sendPicture;
    m_send = new InteractiveScale(sendPicture, {}, QStringLiteral("生成"), 1.008, 0.975, m_toolbar);
    m_send->setObjectName(QStringLiteral("generation-send-button"));

    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onToggleSettings) m_callbacks.onToggleSettings();
    });
    connect(m_polish, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onOptimizePrompt) m_callbacks.onOptimizePrompt();
    });
    connect(m_recordCancel, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onCancelVoice) m_callbacks.onCancelVoice();
    });
    connect(m_recordConfirm, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onConfirmVoice) m_callbacks.onConfirmVoice();
    });
    connect(m_voice, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onStartVoice) m_callbacks.onStartVoice();
    });
    connect(m_height, &AnimatedValue::valueChanged, this, [this] {
        layoutChildren();
        Q_EMIT heightChanged();
    });
    connect(m_uploadsSwap, &AnimatedValue::valueChanged, this,
            &GenerationComposer::showUploadsSwap);
}

GenerationComposer::~GenerationComposer() {
    // The prompt may hold the focus: its focus-out must not reach a half-destroyed composer.
    m_prompt->removeEventFilter(this);
    if (m_menu) m_menu->deleteLater();
}

void GenerationComposer::setCallbacks(GenerationComposerCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
    if (m_hasState) setState(m_state);
}

KitMenu* GenerationComposer::modeMenu() const { return m_menu.data(); }

QString GenerationComposer::promptText() const { return m_prompt->toPlainText(); }

int GenerationComposer::collapsedHeight() const { return m_isVideo ? 180 : 166; }

int GenerationComposer::targetHeight() const {
    if (m_state.settingsOpen) {
        return (m_isVideo ? GenerationSettingsPanel::videoHeight
                          : GenerationSettingsPanel::imageHeight) +
               toolbarStrip;
    }
    return collapsedHeight();
}

int GenerationComposer::currentHeight() const {
    return m_hasState ? int(std::lround(m_height->value())) : targetHeight();
}

bool GenerationComposer::isCompact() const { return width() < compactWidth; }

GenerationUploadTile* GenerationComposer::tile(const QString& key) const {
    return m_uploads ? m_uploads->findChild<GenerationUploadTile*>(key) : nullptr;
}

void GenerationComposer::setState(const GenerationComposerState& state) {
    const bool first = !m_hasState;
    const bool formChanged = first || state.settingsOpen != m_state.settingsOpen;
    m_state = state;
    m_hasState = true;
    const QString key = m_isVideo ? state.videoMode : QStringLiteral("image");
    if (key != m_uploadsKey) {
        m_uploadsKey = key;
        if (first) {
            rebuildUploads();
        } else {
            swapUploads();
        }
    }
    // The tiles' content and calls.
    const auto pickOrNone = [this](std::function<void()> pick) {
        return m_state.generating ? std::function<void()>() : pick;
    };
    if (auto* t = tile(m_isVideo ? QStringLiteral("generation-video-reference-image")
                                 : QStringLiteral("generation-reference-upload"))) {
        t->setContent(state.referenceImageBytes, state.referenceImageName, state.referenceImageUrl);
        t->setCallbacks(pickOrNone(m_callbacks.onPickReferenceImage),
                        m_callbacks.onRemoveReferenceImage);
    }
    if (auto* t = tile(QStringLiteral("generation-video-last-frame"))) {
        t->setContent(state.lastFrameImageBytes, state.lastFrameImageName, std::nullopt);
        t->setCallbacks(pickOrNone(m_callbacks.onPickLastFrameImage),
                        m_callbacks.onRemoveLastFrameImage);
    }
    if (auto* t = tile(QStringLiteral("generation-video-reference-video"))) {
        t->setContent(state.referenceVideoBytes, state.referenceVideoName, state.referenceVideoUrl);
        t->setCallbacks(pickOrNone(m_callbacks.onPickReferenceVideo),
                        m_callbacks.onRemoveReferenceVideo);
    }
    m_prompt->setReadOnly(state.generating);
    m_panel->setState(state, &m_callbacks);
    m_panel->setVisible(state.settingsOpen);
    m_uploads->setVisible(!state.settingsOpen);
    m_prompt->setVisible(!state.settingsOpen);
    syncToolbar();
    if (formChanged) {
        if (first) {
            m_height->setValue(targetHeight());
        } else {
            m_height->animateTo(targetHeight(), kAnimationMs, workspaceCurve());
        }
    }
    layoutChildren();
    Q_EMIT heightChanged();
}

double GenerationComposer::uploadsSwapProgress() const {
    return std::clamp(m_uploadsSwap->value(), 0.0, 1.0);
}

void GenerationComposer::swapUploads() {
    // A swap still running ends where it is: its new row is the one that leaves now.
    m_uploadsSwap->setValue(1);
    const bool shown = m_uploads && m_uploads->isVisible() && m_uploads->width() > 0 &&
                       !MotionPreference::current().animationsDisabled();
    QPixmap leaving = shown ? m_uploads->grab() : QPixmap();
    const QRect at = m_uploads ? m_uploads->geometry() : QRect();
    rebuildUploads();
    if (leaving.isNull()) return;
    auto* snapshot = new UploadsSnapshot(std::move(leaving), this);
    snapshot->setGeometry(at);
    snapshot->show();
    m_uploads->raise();
    m_leavingUploads = snapshot;
    m_uploadsSwap->setValue(0);
    m_uploadsSwap->animateTo(1, kAnimationMs, standardEasing());
}

void GenerationComposer::showUploadsSwap() {
    const double t = uploadsSwapProgress();
    if (t >= 1) {
        // Done: the new row as it is, the old one gone.
        if (m_uploads) {
            m_uploads->setGraphicsEffect(nullptr);
            m_uploads->clearMask();
        }
        delete m_leavingUploads.data();
        return;
    }
    // The old row fades and shrinks sideways while the new one fades and grows in.
    if (m_uploads) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_uploads->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_uploads);
            m_uploads->setGraphicsEffect(fade);
        }
        fade->setOpacity(t);
        m_uploads->setMask(
            QRect(0, 0, std::max(1, int(std::ceil(m_uploads->width() * t))), m_uploads->height()));
    }
    if (auto* leaving = static_cast<UploadsSnapshot*>(m_leavingUploads.data())) {
        if (m_uploads) leaving->setGeometry(m_uploads->geometry());
        leaving->setShown(1 - t);
    }
}

void GenerationComposer::rebuildUploads() {
    delete m_uploads;
    m_uploads = new QWidget(this);
    m_uploads->setObjectName(QStringLiteral("generation-uploads"));
    auto* row = new QHBoxLayout(m_uploads);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!m_isVideo) {
        auto* t = new GenerationUploadTile(kImageAsset, std::nullopt, true, m_uploads);
        t->setObjectName(QStringLiteral("generation-reference-upload"));
        row->addWidget(t, 0, Qt::AlignTop);
    } else {
        const bool firstLast = m_state.videoMode != kReference;
        auto* first = new GenerationUploadTile(
            kImageAsset, firstLast ? QStringLiteral("开头") : QStringLiteral("参考图片"), true,
            m_uploads);
        first->setObjectName(QStringLiteral("generation-video-reference-image"));
        row->addWidget(first, 0, Qt::AlignTop);
        auto* plus = new KitGlyph(glyph::plus, 20, &AppPalette::textMuted, m_uploads);
        row->addWidget(plus, 0, Qt::AlignTop);
        if (firstLast) {
            auto* last = new GenerationUploadTile(kImageAsset, QStringLiteral("结尾（可选）"), true,
                                                  m_uploads);
            last->setObjectName(QStringLiteral("generation-video-last-frame"));
            row->addWidget(last, 0, Qt::AlignTop);
        } else {
            auto* clip =
                new GenerationUploadTile(kVideoAsset, QStringLiteral("参考视频"), false, m_uploads);
            clip->setObjectName(QStringLiteral("generation-video-reference-video"));
            row->addWidget(clip, 0, Qt::AlignTop);
        }
    }
    row->addStretch(1);
    if (m_isVideo && m_state.videoMode == kReference) {
        auto* help = new KitGlyph(glyph::help, 20, &AppPalette::textMuted, m_uploads);
        help->setObjectName(QStringLiteral("generation-reference-help"));
        help->setToolTip(QStringLiteral("参考素材说明"));
        help->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row->addWidget(help, 0, Qt::AlignTop);
    }
    m_uploads->show();
}

void GenerationComposer::syncToolbar() {
    const bool generating = m_state.generating;
    const bool compact = isCompact();
    if (m_modeChip) {
        m_modeChip->setText(m_state.videoMode);
        m_modeChip->setEnabled(!generating);
        m_modeChip->updateGeometry();
    }
    m_settings->setSelected(m_state.settingsOpen);
    m_settings->setEnabled(!generating);
    m_polish->setBusy(m_state.polishing);
    m_polish->setText(compact ? QString() : QStringLiteral("AI润色"));
    m_polish->setEnabled(!generating && !m_state.polishing);
    const bool recording = m_state.recording;
    m_recordLabel->setText(m_state.recordDurationLabel);
    m_recordLabel->setVisible(recording);
    m_recordCancel->setVisible(recording);
    m_recordConfirm->setVisible(recording);
    m_voice->setVisible(!recording);
    m_voice->setToolTip(m_state.transcribing ? QStringLiteral("正在识别")
                                             : QStringLiteral("语音输入"));
    m_voice->setEnabled(!generating && !m_state.transcribing);
    // The left group gives way to the recording controls on a narrow toolbar.
    const bool leftShown = !(compact && recording);
    if (m_modeChip) m_modeChip->setVisible(leftShown);
    m_settings->setVisible(leftShown);
    m_polish->setVisible(leftShown);

    const bool canSend = !isBlank(promptText());
    m_sendAsset = canSend ? QStringLiteral("send") : QStringLiteral("send_disable");
    static_cast<SendFace*>(m_sendPicture)->setActive(canSend);
    m_send->setOnTap(canSend && !generating ? std::function<void()>([this] {
        if (m_callbacks.onGenerate) m_callbacks.onGenerate();
    })
                                            : std::function<void()>());
}

void GenerationComposer::layoutChildren() {
    const int w = width();
    const bool compact = isCompact();
    const int gapMode = compact ? 6 : 10;
    const int gapSettings = compact ? 6 : 12;
    const int gapVoice = compact ? 6 : 14;
    const int recordGap = compact ? 4 : 8;
    const int h = height();
    // The toolbar: along the bottom edge, 7 px above it (in the strip when expanded).
    const int toolbarTop = m_state.settingsOpen
                               ? h - toolbarStrip + (toolbarStrip - kToolbarHeight) / 2
                               : h - 7 - kToolbarHeight;
    m_toolbar->setGeometry(12, toolbarTop, std::max(0, w - 24), kToolbarHeight);
    int x = 0;
    const auto placeLeft = [&](QWidget* widget, int gap) {
        if (!widget || widget->isHidden()) return;
        const QSize size = widget->sizeHint();
        widget->setGeometry(x, (kToolbarHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + gap;
    };
    placeLeft(m_modeChip, gapMode);
    placeLeft(m_settings, gapSettings);
    placeLeft(m_polish, 0);
    int right = m_toolbar->width();
    const auto placeRight = [&](QWidget* widget, int gapAfter) {
        if (!widget || widget->isHidden()) return;
        const QSize size = widget->sizeHint();
        right -= gapAfter + size.width();
        widget->setGeometry(right, (kToolbarHeight - size.height()) / 2, size.width(),
                            size.height());
    };
    m_send->adjustSize();
    placeRight(m_send, 0);
    right -= gapVoice;
    placeRight(m_voice, 0);
    placeRight(m_recordConfirm, 0);
    placeRight(m_recordCancel, recordGap);
    placeRight(m_recordLabel, recordGap);

    if (m_state.settingsOpen) {
        m_panel->setGeometry(0, 0, w, std::max(0, h - toolbarStrip));
    } else if (m_uploads) {
        // Collapsed: laid out from the bottom, so the box grows upwards while it animates.
        const int top = h - collapsedHeight();
        const int tilesTop = m_isVideo ? 13 : 10;
        const int tilesHeight = m_isVideo ? 84 : 58;
        m_uploads->setGeometry(16, top + tilesTop - 4, std::max(0, w - 32), tilesHeight + 4);
        if (m_leavingUploads) showUploadsSwap();
        const int promptTop = m_isVideo ? 88 : 77;
        const int promptBottom = collapsedHeight() - 7 - kToolbarHeight;
        m_prompt->setGeometry(16, top + promptTop, std::max(0, w - 32),
                              std::max(0, promptBottom - promptTop));
    }
}

void GenerationComposer::openModeMenu() {
    if (!m_modeChip || m_state.generating) return;
    if (m_menu) m_menu->dismiss();
    KitMenu::Options options;
    options.width = 106;
    options.itemHeight = 40;
    auto* menu = new KitMenu(options, this);
    menu->setObjectName(QStringLiteral("generation-mode-menu"));
    const QColor colour = AppPalette::of(this).textPrimary;
    const auto choose = [this](const QString& mode) {
        return [this, mode] {
            if (m_callbacks.onSelectVideoMode) m_callbacks.onSelectVideoMode(mode);
        };
    };
    menu->addItem(KitMenu::Icon::fromIcon(glyphIcon(glyph::timeline, 18, colour, 2)), kFirstLast,
                  choose(kFirstLast))
        ->setObjectName(QStringLiteral("generation-mode-first-last"));
    menu->addItem(KitMenu::Icon::fromIcon(glyphIcon(glyph::image, 18, colour, 2)), kReference,
                  choose(kReference))
        ->setObjectName(QStringLiteral("generation-mode-reference"));
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    m_menu = menu;
    menu->popup(m_modeChip->mapToGlobal(QPoint(-10, -92)));
}

bool GenerationComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            if (m_callbacks.onGenerate) m_callbacks.onGenerate();
            return true;
        }
    }
    if (watched == m_prompt && event->type() == QEvent::KeyRelease) {
        // Nothing: the page follows the text through its own listener.
    }
    return QWidget::eventFilter(watched, event);
}

void GenerationComposer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The contents are clipped to the rounded box.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    if (m_hasState) syncToolbar();
    layoutChildren();
}

void GenerationComposer::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // The surface at 40 % over the page background.
    QColor fill = p.surface;
    fill.setAlphaF(0.4);
    painter.fillPath(shape, p.background);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(p.border, 1));
}

}  // namespace vorlane
