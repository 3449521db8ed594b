/*
 * Builds a fixed-size confirmation card, runs it as a dialog and turns the route's integer result
 * into a bool. The constructor lays out the texts and buttons and connects them to
 * closeDialogRoute(), which finds the route through the card. showAppConfirmDialog() creates the
 * card, hands it to showDialogRoute() and stays suspended until the route completes.
 */
#include "ui/widgets/AppConfirmDialog.h"

#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kCardRadius = 16;
constexpr int kTitleRow = 24;
constexpr int kCloseMark = 18;
constexpr int kGap = 20;
constexpr int kButtonGap = 18;
// Any other result of the route reads as false in showAppConfirmDialog().
constexpr int kConfirmed = 1;
constexpr int kCancelled = 0;

}  // namespace

AppConfirmDialog::AppConfirmDialog(const QString& title, const QString& message,
                                   const QString& confirmLabel, QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("app-confirm-dialog"));
    // paintEvent() fills only the rounded shape, so the corners outside it have to stay
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 17, 20, 18);
    column->setSpacing(0);

    // The title is centred on the whole row; the close mark sits over its right end.
    auto* titleRow = new QWidget(this);
    titleRow->setFixedHeight(kTitleRow);
    auto* grid = new QGridLayout(titleRow);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* titleText = new KitText(title, 16, QFont::Bold, &AppPalette::textPrimary, titleRow);
    titleText->setObjectName(QStringLiteral("app-confirm-title"));
    titleText->setAlignment(Qt::AlignCenter);
    // The same 28 (24 + 4) on both sides keeps the text centred on the row and clear of the close
    // mark, which shares its grid cell.
    titleText->setContentsMargins(kTitleRow + 4, 0, kTitleRow + 4, 0);
    auto* close = new KitIconButton(QStringLiteral("assets/images/original/close.png"), kCloseMark,
                                    kTitleRow, titleRow);
    close->setObjectName(QStringLiteral("app-confirm-close"));
    close->setRole(&AppPalette::accent);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    grid->addWidget(titleText, 0, 0);
    grid->addWidget(close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(titleRow);
    column->addSpacing(kGap);

    auto* messageText = new KitText(message, tokens::type::caption, QFont::Normal,
                                    &AppPalette::textSecondary, this);
    messageText->setObjectName(QStringLiteral("app-confirm-message"));
    messageText->setAlignment(Qt::AlignCenter);
    messageText->setWordWrap(true);
    column->addWidget(messageText);
    column->addSpacing(kGap);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    m_cancel = new KitButton(KitButton::Variant::dialog, QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("app-confirm-cancel"));
    m_confirm = new KitButton(KitButton::Variant::destructive, confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("app-confirm-confirm"));
    // Equal stretch shares the 292 between the side margins: less the gap of 18, each button gets
    // 137, as long as neither needs more.
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);

    connect(close, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, kCancelled); });
    connect(m_cancel, &QAbstractButton::clicked, this,
            [this] { closeDialogRoute(this, kCancelled); });
    connect(m_confirm, &QAbstractButton::clicked, this,
            [this] { closeDialogRoute(this, kConfirmed); });

    // The column shrinks to its content at the card's width.
    column->activate();
    // The wrapped message makes the height depend on the width, so it is asked for at 332; a plain
    // size hint may assume another width.
    const int h = column->hasHeightForWidth() ? column->heightForWidth(cardWidth)
                                              : column->sizeHint().height();
    setFixedSize(cardWidth, h);
}

void AppConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    // The colour is looked up at every paint, so the repaint from the default themeChanged() is
    // enough to follow the theme.
    painter.fillPath(shape, AppPalette::of(this).surface);
}

QCoro::Task<bool> showAppConfirmDialog(QWidget* context, QString title, QString message,
                                       QString confirmLabel) {
    if (!context) co_return false;
    // Created without a parent: showDialogRoute() takes ownership, so nothing here deletes it.
    auto* card = new AppConfirmDialog(title, message, confirmLabel);
    DialogRouteStyle style;
    // The route draws its shadow from this radius; it must equal the one paintEvent() uses, or the
    // shadow's corners part from the card's.
    style.radius = kCardRadius;
    style.focusFirstControl = false;
    const int result = co_await showDialogRoute(context, card, style);
    co_return result == kConfirmed;
}

}  // namespace vorlane
