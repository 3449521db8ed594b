#pragma once

#include "core/network/dto/MusicTrackDto.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/KeyedRows.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace vorlane {

class ElidedText;
class KitGlyph;
class KitIconButton;
class KitSpinner;
class NetworkPicture;

namespace musicglyph {
constexpr QChar play{0xE13C};
constexpr QChar pause{0xE12E};
constexpr QChar album{0xE03B};
constexpr QChar download{0xE0B2};
constexpr QChar film{0xE0D0};
constexpr QChar clockPlus{0xE667};
constexpr QChar equaliser{0xE55A};
constexpr QChar more{0xE0B6};
constexpr QChar chart{0xE06A};
constexpr QChar picture{0xE0F6};
constexpr QChar plus{0xE13D};
constexpr QChar chevronDown{0xE06D};
}  // namespace musicglyph

// The address a track plays from: its audio URL when it is http or https, else "".
QString playableAudioUrl(const MusicTrackDto& track);
// The address of its cover under the same rule.
QString shownCoverUrl(const MusicTrackDto& track);
// A tinted icon of one glyph of the icon font, for menus.
QIcon musicGlyphIcon(QChar glyph, const QColor& color, int size, qreal ratio);

// One row of the list as the page sees it: the track, its key and the row's state.
struct MusicTrackEntry {
    QString key;
    MusicTrackDto track;
    bool playing = false;
    bool busy = false;
    bool operator==(const MusicTrackEntry&) const = default;
};

// One track ("music-track-row-<key>", at least 86 high): the 62 px cover (an album glyph without
// one, or when it fails), the title on one line, the lyrics on at most two, the play button
// ("music-track-play-<key>") and, while busy, a spinner ("music-track-busy-<key>") in place of
// the actions menu ("music-track-actions-<key>", entries "music-track-actions-<key>-<value>").
// The key is the track's id unless that is empty or repeated.
class MusicTrackRow : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int minHeight = 86;
    static constexpr int coverSide = 62;

    explicit MusicTrackRow(QWidget* parent = nullptr);

    void setEntry(const MusicTrackEntry& entry);
    const MusicTrackEntry& entry() const { return m_entry; }
    KitIconButton* playButton() const { return m_play; }
    KitIconButton* actionsButton() const { return m_actions; }
    KitMenu* openMenu() const { return m_menu; }
    bool showsCover() const;

Q_SIGNALS:
    void toggleRequested(const QString& key);
    // `value` is "download", "video", "extend", "vocal" or "stems".
    void actionRequested(const QString& key, const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMenu();
    void syncCover();

    MusicTrackEntry m_entry;
    NetworkPicture* m_cover;
    KitGlyph* m_coverFallback;
    ElidedText* m_title;
    ElidedText* m_lyrics;
    KitIconButton* m_play;
    KitIconButton* m_actions;
    KitSpinner* m_busy;
    QPointer<KitMenu> m_menu;
};

// The heading "音乐已生成" over one row per track, in a column of at most 732 px, scrolling with
// 190 px of space below the last row so that it clears the composer.
class MusicTrackList : public QWidget {
    Q_OBJECT

public:
    static constexpr int bottomPadding = 190;

    explicit MusicTrackList(QWidget* parent = nullptr);

    void setEntries(const QList<MusicTrackEntry>& entries);
    MusicTrackRow* row(const QString& key) const { return m_rows->row(key); }
    QStringList keys() const { return m_rows->keys(); }
    // The column's width limit and side margins, set by the page.
    void setColumn(int maxWidth, int sideMargin);

Q_SIGNALS:
    void toggleRequested(const QString& key);
    void actionRequested(const QString& key, const QString& value);

private:
    QWidget* m_column;
    QVBoxLayout* m_layout;
    QWidget* m_band;
    std::unique_ptr<KeyedRows<MusicTrackEntry, MusicTrackRow>> m_rows;
};

}  // namespace vorlane
