#pragma once

#include "ui/kit/KitButton.h"
#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The confirmation card: 332 wide (never more than 350), the title centred with a close mark at
// its right, the message centred, then "取消" (the kit's dialog button) and the confirm button
// (its destructive button) of equal width. It closes its route with 1 from the confirm button
// and 0 from "取消" or the close mark.
class AppConfirmDialog : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int cardWidth = 332;
    static constexpr int cardMaxWidth = 350;

    AppConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                     QWidget* parent = nullptr);

    KitButton* cancelButton() const { return m_cancel; }
    KitButton* confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitButton* m_cancel;
    KitButton* m_confirm;
};

// Asks a yes-or-no question: true only from the confirm button; "取消", the close mark, a tap
// outside, Escape or a window that went away give false. Keys: "app-confirm-close",
// "app-confirm-cancel", "app-confirm-confirm". The texts are plain text.
QCoro::Task<bool> showAppConfirmDialog(QWidget* context, QString title, QString message,
                                       QString confirmLabel);

}  // namespace vorlane
