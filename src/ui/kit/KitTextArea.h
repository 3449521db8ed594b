#pragma once

#include <QPlainTextEdit>

namespace vorlane {

class KitInteraction;

// A multi-line text field drawn like the kit's text field (fill, 1 px border that turns
// `borderStrong` with the focus, hint in `textMuted`). It grows with its text from one line up
// to `maxLines`, then scrolls.
class KitTextArea : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit KitTextArea(int maxLines = 4, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    int visibleLines() const { return m_lines; }
    // At least this many lines high, also while the text is shorter.
    void setMinLines(int lines);
    const KitInteraction& interaction() const { return *m_interaction; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncColors();
    void fitLines();

    int m_maxLines;
    int m_minLines = 1;
    int m_lines = 1;
    qreal m_radius;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
