#pragma once

#include "ui/theme/Themed.h"

#include <QPlainTextEdit>

namespace vorlane {

class KitInteraction;

// A multi-line text field drawn like the kit's text field (fill, 1 px border that turns
// `borderStrong` with the focus, hint in `textMuted`). It grows with its text from one line up
// to `maxLines`, then scrolls. With a character limit, typing at the limit is refused and a
// paste past it keeps only what fits.
class KitTextArea : public Themed<QPlainTextEdit> {
    Q_OBJECT

public:
    explicit KitTextArea(int maxLines = 4, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    int visibleLines() const { return m_lines; }
    // At least this many lines high, also while the text is shorter.
    void setMinLines(int lines);
    // At most this many user-perceived characters (0: no limit); a longer text is cut.
    void setMaxCharacters(int characters);
    int maxCharacters() const { return m_maxCharacters; }
    // Only the text, its hint and the caret, for an area whose surroundings draw the box; the
    // text then starts at the area's edges, its height only its lines.
    void setBare(bool bare);
    bool isBare() const { return m_bare; }
    const KitInteraction& interaction() const { return *m_interaction; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void themeChanged() override;

private:
    void syncColors();
    void fitLines();
    void holdLimit();

    int m_maxLines;
    int m_minLines = 1;
    int m_lines = 1;
    int m_maxCharacters = 0;
    bool m_bare = false;
    // The text as it last stood within the limit, and whether the limit is being restored.
    QString m_kept;
    bool m_limiting = false;
    qreal m_radius;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
