/*
 * Shows a month calendar above a modal barrier and suspends the caller until a day is clicked or
 * the barrier is dismissed. The click handlers end the barrier with a result code, and the resumed
 * coroutine turns that code into a date or nullopt.
 */
#include "features/chat/presentation/CalendarDatePicker.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitCard.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/ModalBarrier.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vorlane {

QCoro::Task<std::optional<QDate>> CalendarDatePicker::pick(QWidget* anchor, QDate start,
                                                           QDate first, QDate last) {
    auto* card = new KitCard;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(tokens::space::l, tokens::space::l, tokens::space::l,
                               tokens::space::m);
    column->setSpacing(tokens::space::s);
    auto* calendar = new QCalendarWidget(card);
    calendar->setObjectName(QStringLiteral("date-picker-calendar"));
    calendar->setDateRange(first, last);
    // QCalendarWidget clamps the selection to its range, so a start before first shows first.
    calendar->setSelectedDate(start);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new KitButton(KitButton::Variant::text, QStringLiteral("取消"), card);
    row->addWidget(cancel);
    column->addLayout(row);

    QPointer<ModalBarrier> barrier = new ModalBarrier(anchor, card);
    // Shared between the click handler and the coroutine, so the day stays readable whichever of
    // them goes first.
    auto picked = std::make_shared<std::optional<QDate>>();
    QObject::connect(calendar, &QCalendarWidget::clicked, barrier, [barrier, picked](QDate d) {
        *picked = d;
        if (barrier) barrier->done(1);
    });
    QObject::connect(cancel, &QAbstractButton::clicked, barrier, [barrier] {
        if (barrier) barrier->done(ModalBarrier::dismissed);
    });
    const int result = co_await barrier->exec();
    if (result == ModalBarrier::dismissed) co_return std::nullopt;
    co_return std::optional<QDate>(*picked);
}

}  // namespace vorlane
