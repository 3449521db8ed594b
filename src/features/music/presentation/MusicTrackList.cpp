/*
 * Shows the generated tracks as a scrolling column of cards. Entries go in through setEntries(),
 * KeyedRows pairs them with rows by key, and setEntry() refreshes a row's texts, buttons and cover
 * from the entry it is given. Clicks travel the other way: a row emits the key of its present
 * entry, with an action value for a menu choice, and the list passes both signals on unchanged.
 * The rows start no playback or download themselves; what they show as playing or busy is what the
 * last entry said.
 */
#include "features/music/presentation/MusicTrackList.h"

#include "core/text/Text.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr qreal kRowRadius = 16;
constexpr qreal kCoverRadius = 10;
constexpr int kMenuWidth = 188;

bool isWebAddress(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") &&
           !parsed.host().isEmpty();
}

// The value is read as Latin-1 and serves both as the signal's argument and as the tail of the
// item's object name. The label is read as UTF-8.
struct MenuEntry {
    const char* value;
    QChar glyph;
    const char* label;
    bool dividerBefore;
};

// MusicWorkspace::runAction() compares against these values, and one it does not know has no
// effect there, so both places must change together. The dividers make three groups: download,
// then video and extend, then the two separations.
const MenuEntry kMenu[] = {
    {"download", musicglyph::download, "下载音频", false},
    {"video", musicglyph::film, "生成 MV", true},
    {"extend", musicglyph::clockPlus, "延长音乐", false},
    {"vocal", musicglyph::equaliser, "分离人声和伴奏", true},
    {"stems", musicglyph::equaliser, "分离 12 轨", false},
};

}  // namespace

QString playableAudioUrl(const MusicTrackDto& track) {
    return isWebAddress(track.audioUrl) ? track.audioUrl : QString();
}

QString shownCoverUrl(const MusicTrackDto& track) {
    return isWebAddress(track.imageUrl) ? track.imageUrl : QString();
}

QIcon musicGlyphIcon(QChar glyph, const QColor& color, int size, qreal ratio) {
    return KitGlyph::icon(glyph, size, color, ratio);
}

MusicTrackRow::MusicTrackRow(QWidget* parent) : Themed<QWidget>(parent) {
    setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);

    // Picture and glyph lie over each other in one box of fixed size, so swapping them does not
    // move the texts. The box has no layout, hence the explicit geometry for both.
    auto* coverBox = new QWidget(this);
    coverBox->setFixedSize(coverSide, coverSide);
    m_cover = new NetworkPicture(coverBox);
    m_cover->setFixedPictureSize(QSize(coverSide, coverSide));
    m_cover->setFit(PictureFit::cover);
    m_cover->setCornerRadius(kCoverRadius);
    m_cover->setGeometry(0, 0, coverSide, coverSide);
    m_coverFallback = new KitGlyph(musicglyph::album, 30, &AppPalette::iconMuted, coverBox);
    m_coverFallback->setBackground(&AppPalette::surfaceMuted, coverSide, kCoverRadius);
    m_coverFallback->setGeometry(0, 0, coverSide, coverSide);
    // A load may finish long after setEntry() returned, so either outcome decides again between
    // picture and glyph.
    connect(m_cover, &NetworkPicture::failedToLoad, this, &MusicTrackRow::syncCover);
    connect(m_cover, &NetworkPicture::loaded, this, &MusicTrackRow::syncCover);
    row->addWidget(coverBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    m_title = new ElidedText(QString(), 15, 1, QFont::Bold, &AppPalette::textPrimary, this);
    m_lyrics = new ElidedText(QString(), 12, 2, QFont::Normal, &AppPalette::textSecondary, this);
    // The equal stretches above and below keep the title centred when the lyrics are hidden.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_lyrics);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    m_play = KitIconButton::glyph(musicglyph::play, 20, 36, this);
    m_play->setColor(&AppPalette::accent);
    // The key is read at the click, so a row that has since been given another entry reports the
    // new one.
    connect(m_play, &KitIconButton::clicked, this, [this] { Q_EMIT toggleRequested(m_entry.key); });
    row->addWidget(m_play, 0, Qt::AlignVCenter);

    m_busy = new KitSpinner(18, 2, &AppPalette::accent, this);
    m_busy->hide();
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_actions = KitIconButton::glyph(musicglyph::more, 20, 36, this);
    m_actions->setToolTip(QStringLiteral("更多操作"));
    connect(m_actions, &KitIconButton::clicked, this, &MusicTrackRow::showMenu);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
}

void MusicTrackRow::setEntry(const MusicTrackEntry& entry) {
    // Compared before m_entry is overwritten. A fresh row holds an empty key, so an entry with an
    // empty key would look unchanged; the objectName() test below still names the widgets on that
    // first call.
    const bool keyChanged = entry.key != m_entry.key;
    m_entry = entry;
    const MusicTrackDto& t = entry.track;
    if (keyChanged || objectName().isEmpty()) {
        setObjectName(QStringLiteral("music-track-row-") + entry.key);
        m_play->setObjectName(QStringLiteral("music-track-play-") + entry.key);
        m_busy->setObjectName(QStringLiteral("music-track-busy-") + entry.key);
        m_actions->setObjectName(QStringLiteral("music-track-actions-") + entry.key);
    }
    m_title->setText(t.title);
    m_lyrics->setText(t.lyricText);
    m_lyrics->setVisible(!t.lyricText.isEmpty());
    m_play->setGlyph(entry.playing ? musicglyph::pause : musicglyph::play);
    m_play->setToolTip(entry.playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_play->setEnabled(!playableAudioUrl(t).isEmpty());
    m_busy->setVisible(entry.busy);
    m_actions->setVisible(!entry.busy);
    // The spinner takes the place of the button the menu hangs from, so a menu still open would
    // offer actions for a row that is already busy.
    if (entry.busy && m_menu) m_menu->dismiss();
    m_cover->setUrl(shownCoverUrl(t));
    syncCover();
}

// Ask this while the row is on screen: isVisible() is also false when a parent is hidden, which
// would read as a cover being shown.
bool MusicTrackRow::showsCover() const { return !m_coverFallback->isVisible(); }

// There are three cases. Without a usable address, or after a failure, the glyph stands alone;
// while a picture is pending both are visible and the glyph, created later, covers it; once there
// is a picture the glyph goes.
void MusicTrackRow::syncCover() {
    const bool picture = !shownCoverUrl(m_entry.track).isEmpty() && !m_cover->failed();
    m_cover->setVisible(picture);
    m_coverFallback->setVisible(!picture || !m_cover->hasPicture());
}

void MusicTrackRow::showMenu() {
    if (m_menu) m_menu->deleteLater();
    KitMenu::Options options;
    options.width = kMenuWidth;
    options.itemHeight = 38;
    options.openMs = 160;
    options.closeMs = 90;
    auto* menu = new KitMenu(options, this);
    m_menu = menu;
    const AppPalette& p = AppPalette::of(this);
    const QString key = m_actions->objectName();
    // The callback reads the key when it runs and does nothing once the row is gone. The items'
    // object names keep the key from the moment the menu was opened.
    const QPointer<MusicTrackRow> self(this);
    for (const MenuEntry& e : kMenu) {
        const QString value = QString::fromLatin1(e.value);
        if (e.dividerBefore) menu->addDivider()->setObjectName(key + QStringLiteral("-divider"));
        KitButton* item =
            menu->addItem(KitMenu::Icon::fromIcon(
                              KitGlyph::icon(e.glyph, 18, p.textSecondary, devicePixelRatioF())),
                          QString::fromUtf8(e.label), [self, value] {
                              if (self) Q_EMIT self->actionRequested(self->m_entry.key, value);
                          });
        item->setObjectName(key + u'-' + value);
    }
    // Deleting the closed menu also clears the QPointer m_menu, so openMenu() returns null again.
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    menu->adjustSize();
    // Lines up the right edges of menu and button: with a button 36 wide the menu starts 188 - 36
    // = 152 px to its left, 4 px below it.
    const QPoint below =
        m_actions->mapToGlobal(QPoint(m_actions->width() - kMenuWidth, m_actions->height() + 4));
    menu->popup(below);
}

void MusicTrackRow::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a pixel puts the 1 px pen, which is centred on the path, fully inside the
    // widget and on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);
    painter.fillPath(shape, p.surface);
    painter.strokePath(shape, QPen(p.border, 1));
}

MusicTrackList::MusicTrackList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("music-track-list"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_band = new QWidget();
    auto* band = new QHBoxLayout(m_band);
    band->setContentsMargins(20, 0, 20, 0);
    m_column = new QWidget(m_band);
    // A starting value, like the side margins; setColumn() replaces both. In a wider band the
    // layout centres the column.
    m_column->setMaximumWidth(732);
    band->addWidget(m_column, 1);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 16, 0, bottomPadding);
    m_layout->setSpacing(12);
    auto* heading =
        new KitText(QStringLiteral("音乐已生成"), 18, QFont::Bold, &AppPalette::textPrimary);
    heading->setObjectName(QStringLiteral("music-track-heading"));
    m_layout->addWidget(heading);
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    m_layout->addStretch(1);
    auto* scroll = new SmoothSingleChildScrollView(m_band);
    scroll->setObjectName(QStringLiteral("music-track-scroll"));
    outer->addWidget(scroll);

    typename KeyedRows<MusicTrackEntry, MusicTrackRow>::Hooks hooks;
    hooks.key = [](const MusicTrackEntry& e) { return e.key; };
    // Signals are connected here, once per row. The update hook only hands over a new entry, so
    // repeated updates do not add connections.
    hooks.create = [this](const MusicTrackEntry&) {
        auto* row = new MusicTrackRow(m_column);
        connect(row, &MusicTrackRow::toggleRequested, this, &MusicTrackList::toggleRequested);
        connect(row, &MusicTrackRow::actionRequested, this, &MusicTrackList::actionRequested);
        return row;
    };
    hooks.update = [](MusicTrackRow* row, const MusicTrackEntry& e) { row->setEntry(e); };
    m_rows = std::make_unique<KeyedRows<MusicTrackEntry, MusicTrackRow>>(m_layout, hooks, 1);
}

void MusicTrackList::setEntries(const QList<MusicTrackEntry>& entries) {
    m_rows->setItems(entries);
}

void MusicTrackList::setColumn(int maxWidth, int sideMargin) {
    m_column->setMaximumWidth(maxWidth);
    m_band->layout()->setContentsMargins(sideMargin, 0, sideMargin, 0);
}

}  // namespace vorlane
