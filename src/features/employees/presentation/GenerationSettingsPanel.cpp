/*
 * Builds the scrolling column of choices for an image or a video generation and keeps its marks in
 * step with the composer's state. The constructor creates the controls once, in group(), and files
 * the chips into ratio, quality and duration lists. The panel stores no chosen value: a click
 * passes the chip's text out through m_callbacks, and setState() later marks the chips that match
 * the state it is given. Until setState() has supplied callbacks, clicks report nothing.
 */
#include "features/employees/presentation/GenerationSettingsPanel.h"

#include "features/employees/presentation/GenerationGlyphs.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlane {

namespace {

namespace glyph = generationglyph;

const QColor kChipBorder = QColor::fromRgba(0xFF6AA5FF);
// The border colour again at alpha 0x24, that is 36 of 255 or about 14 %; fromRgba reads the alpha
// from the top byte.
const QColor kChipGlow = QColor::fromRgba(0x246AA5FF);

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
        // Half a pixel inside the edge, so the 1 px stroke, which is centred on the path, covers
        // whole pixels and isn't cut off by the widget's border.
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
        // No half pixel inset as in MaterialPlaceholder, because this box is filled without a
        // stroke.
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, p.surfaceMuted);
        KitGlyph::paint(painter, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22),
                        m_person ? glyph::user : glyph::mountain, p.iconMuted);
    }

private:
    bool m_person;
};

// The sound row: a click anywhere on it, Space or Enter flips the switch.
class AudioRow : public KitPressable {
public:
    explicit AudioRow(QWidget* parent) : KitPressable(parent) {
        // A row of the column, sized by its layout.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setRadius(8);
        // The visible label is a child widget and the row itself has no text, so assistive tools
        // need the name set here.
        setAccessibleName(QStringLiteral("背景音乐"));
    }

protected:
    // Empty because the label and the switch are child widgets that paint themselves.
    void paintContent(QPainter&, const KitControlState&) override {}
};

// Fixed widths by label, with the exact matches tested before the length rule. "16:9" has 4
// characters and gets 50, while "4:3" and "15s" have 3 and get 43. Without its own case "标准" would
// fall to 43 and "高清1080p" to 50, so a new long label needs a case here too.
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
    // The fill is the same checked or not and there is no check mark, so the border and the glow
    // alone tell a selected chip apart.
    style.fill = &AppPalette::surface;
    style.checkedFill = &AppPalette::surface;
    style.checkedBorder = kChipBorder;
    style.checkedGlow = kChipGlow;
    style.label = &AppPalette::textSecondary;
    style.pixelSize = 13;
    style.centred = true;
    auto* chip = new KitChoiceChip(text, style, parent);
    // Gives each chip a name that can be looked up by its value, such as "generation-choice-16:9".
    chip->setObjectName(QStringLiteral("generation-choice-") + text);
    return chip;
}

}  // namespace

// The order of construction matters: the ratio group must exist alone when m_ratioChips is
// collected, and the remaining chips are sorted after the last group has been added.
GenerationSettingsPanel::GenerationSettingsPanel(bool isVideo, QWidget* parent)
    : Themed<QWidget>(parent), m_isVideo(isVideo) {
    setObjectName(QStringLiteral("generation-settings-panel"));
    // The height depends on the kind alone; content that needs more room scrolls inside it.
    setFixedHeight(isVideo ? videoHeight : imageHeight);
    // Has no parent yet; it is filled first and handed to the vertical scroll view at the end of
    // the constructor.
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
    // The panel doesn't hide itself but asks its owner to toggle it. m_callbacks is read at the
    // click, not captured here, so the handler follows the latest setState(); both the pointer and
    // the function in it may be empty.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks && m_callbacks->onToggleSettings) m_callbacks->onToggleSettings();
    });
    header->addWidget(close);
    column->addLayout(header);

    // Turns a member of GenerationComposerCallbacks into a click handler. The inner lambda copies
    // the member pointer and this, so it outlives this local, and it looks up the function at the
    // click for the same reason as the close button.
    const auto choose = [this](auto member) {
        return [this, member](const QString& value) {
            if (m_callbacks && m_callbacks->*member) (m_callbacks->*member)(value);
        };
    };
    if (!isVideo) {
        column->addWidget(group(content, QStringLiteral("图片比例"),
                                {"21:9", "16:9", "4:3", "1:1", "3:4", "9:16"},
                                choose(&GenerationComposerCallbacks::onRatioChanged)));
        // findChildren() searches the whole subtree, and at this point it holds nothing but ratio
        // chips. Moving this below the next group would put the quality chips in the list as well.
        m_ratioChips = content->findChildren<KitChoiceChip*>();
        column->addWidget(group(content, QStringLiteral("图片质量"), {"标准", "高清"},
                                choose(&GenerationComposerCallbacks::onQualityChanged)));
    } else {
        column->addWidget(group(content, QStringLiteral("视频比例"),
                                {"16:9", "4:3", "1:1", "3:4", "9:16", "21:9"},
                                choose(&GenerationComposerCallbacks::onRatioChanged)));
        // Taken before the duration and resolution groups exist, as in the image branch.
        m_ratioChips = content->findChildren<KitChoiceChip*>();
        QStringList seconds;
        // Both ends are included, which gives twelve chips from "4s" to "15s".
        for (int s = 4; s <= 15; ++s) seconds << QString::number(s) + u's';
        column->addWidget(
            group(content, QStringLiteral("视频时长"), seconds, [this](const QString& value) {
                if (m_callbacks && m_callbacks->onDurationChanged) {
                    // Drops the one-character suffix before parsing: "12s" becomes "12", then 12.
                    // The labels must keep exactly one character after the number.
                    m_callbacks->onDurationChanged(value.chopped(1).toInt());
                }
            }));
        // The resolution travels as the quality: it uses the same callback as the image quality,
        // and setState() marks it from state.quality.
        column->addWidget(group(content, QStringLiteral("视频分辨率"),
                                {"普清480p", "高清720p", "高清1080p"},
                                choose(&GenerationComposerCallbacks::onQualityChanged)));
    }
    const QList<KitChoiceChip*> all = content->findChildren<KitChoiceChip*>();
    for (KitChoiceChip* chip : all) {
        if (m_ratioChips.contains(chip)) continue;
        // Tells the remaining chips apart by their text. "15s" ends in s and has 3 characters, so
        // it is a duration; "高清720p" ends in p and goes to the qualities. A new quality label that
        // is short and ends in s would land in the wrong list. An image panel has no durations and
        // leaves that list empty.
        if (chip->text().endsWith(u's') && chip->text().size() <= 3) {
            m_durationChips << chip;
        } else {
            m_qualityChips << chip;
        }
    }

    if (isVideo) {
        column->addSpacing(34);
        auto* row = new AudioRow(content);
        row->setObjectName(QStringLiteral("generation-audio-row"));
        connect(row, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks && m_callbacks->onToggleAudio) m_callbacks->onToggleAudio();
        });
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new KitText(QStringLiteral("背景音乐"), 14, QFont::Normal,
                                         &AppPalette::textPrimary, row));
        rowLayout->addStretch(1);
        // Created for videos alone, so m_audio stays null on an image panel and users of
        // audioSwitch() must allow for that.
        m_audio = new KitSwitch(KitSwitch::Metrics::mini(), row);
        m_audio->setObjectName(QStringLiteral("generation-audio-switch"));
        // The surrounding row reports the toggle, so the switch takes no presses of its own; its
        // position comes from setState().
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
        manage->setIcon(KitGlyph::icon(glyph::settings, 16, AppPalette::of(this).textPrimary));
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
        // Even indices give a person and odd ones a landscape, so five of the nine tiles are
        // persons. Together with the gaps they take 9 * 62 + 8 * 10 = 638 px.
        for (int i = 0; i < 9; ++i) tiles->addWidget(new PublicTile(i % 2 == 0, strip));
        tiles->addStretch(1);
        auto* list =
            new SmoothSingleChildScrollView(strip, Qt::Horizontal, QMargins(), nullptr, content);
        list->setObjectName(QStringLiteral("generation-public-materials"));
        list->setScrollBarOverlays(true);
        // Matches the height of a PublicTile; the two must change together.
        list->setFixedHeight(54);
        list->setMinimumWidth(0);
        column->addWidget(list);
    }
    // Takes up the spare height, so the groups stay at the top instead of spreading out.
    column->addStretch(1);

    auto* scroll = new SmoothSingleChildScrollView(content, Qt::Vertical, QMargins(16, 12, 16, 14),
                                                   nullptr, this);
    scroll->setObjectName(QStringLiteral("generation-settings-scroll"));
    auto* root = new QVBoxLayout(this);
    // Leaves the bottom pixel row free for the border that paintEvent() draws there; the scroll
    // view would otherwise cover it.
    root->setContentsMargins(0, 0, 0, 1);
    root->addWidget(scroll);
}

// Builds a captioned block of wrapping chips and returns it for the caller to place in a layout;
// parent owns it. onChoose is called without a check, so it must not be empty.
QWidget* GenerationSettingsPanel::group(QWidget* parent, const QString& label,
                                        const QStringList& values,
                                        std::function<void(const QString&)> onChoose) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    // The column has no spacing of its own, so this top margin is what separates a group from the
    // one above.
    layout->setContentsMargins(0, 14, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new KitText(label, 14, QFont::Normal, &AppPalette::textPrimary, box));
    auto* chips = new QWidget(box);
    auto* wrap = new KitWrapLayout(8, 8, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const QString& value : values) {
        KitChoiceChip* chip = settingsChoice(value, chips);
        // Each connection holds its own copy of the function and the value, since both parameters
        // are gone by the time of a click.
        connect(chip, &QAbstractButton::clicked, this, [onChoose, value] { onChoose(value); });
        wrap->addWidget(chip);
    }
    layout->addWidget(chips);
    return box;
}

// Returns the first match in the whole panel, which is enough because no label occurs twice within
// one kind. A label of the other kind, such as "4s" on an image panel, gives null.
KitChoiceChip* GenerationSettingsPanel::chip(const QString& label) const {
    for (KitChoiceChip* c : findChildren<KitChoiceChip*>()) {
        if (c->text() == label) return c;
    }
    return nullptr;
}

// Keeps the pointer without copying the callbacks, so they must stay alive until another call
// replaces them; null makes later clicks do nothing. Marking chips here doesn't call back, because
// the handlers listen to clicked, which setChecked() doesn't emit.
void GenerationSettingsPanel::setState(const GenerationComposerState& state,
                                       const GenerationComposerCallbacks* callbacks) {
    m_callbacks = callbacks;
    // A chip shows as selected when its text equals the value ("1K" selects none).
    const auto mark = [](const QList<KitChoiceChip*>& chips, const QString& value) {
        for (KitChoiceChip* chip : chips) chip->setChecked(chip->text() == value);
    };
    mark(m_ratioChips, state.ratio);
    mark(m_qualityChips, state.quality);
    // Rebuilds the label from the number: 12 marks "12s", while a length outside 4 to 15 marks no
    // chip.
    mark(m_durationChips, QString::number(state.durationSeconds) + u's');
    if (m_audio) m_audio->setChecked(state.generateAudio);
}

void GenerationSettingsPanel::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), p.border);
}

}  // namespace vorlane
