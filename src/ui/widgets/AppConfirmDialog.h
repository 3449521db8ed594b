#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vorlane {

class KitInteraction;

// A dialog's button, 44 high with radius 18 and its label centred at 13 px: normal (surface
// fill, `border` outline, muted label) or destructive (0xFFE94B4B fill and outline, white
// medium label). The whole button is the tap area; it has the kit's hover, focus and press
// overlays.
class DialogButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 44;
    static constexpr qreal cornerRadius = 18;
    static QColor destructiveColor() { return QColor::fromRgba(0xFFE94B4B); }

    DialogButton(const QString& label, bool destructive, QWidget* parent = nullptr);

    bool isDestructive() const { return m_destructive; }
    const KitInteraction& interaction() const { return *m_interaction; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_destructive;
    KitInteraction* m_interaction;
};

// The confirmation card: 332 wide (never more than 350), the title centred with a close mark at
// its right, the message centred, then "取消" and the destructive confirm button of equal
// width. It closes its route with 1 from the confirm button and 0 from "取消" or the close mark.
class AppConfirmDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 332;
    static constexpr int cardMaxWidth = 350;

    AppConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Asks a yes-or-no question: true only from the confirm button; "取消", the close mark, a tap
// outside, Escape or a window that went away give false. Keys: "app-confirm-close",
// "app-confirm-cancel", "app-confirm-confirm". The texts are plain text.
QCoro::Task<bool> showAppConfirmDialog(QWidget* context, QString title, QString message,
                                       QString confirmLabel);

}  // namespace vorlane
