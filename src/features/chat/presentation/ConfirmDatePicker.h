#pragma once

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// Asks the user for one day between `first` and `last`, starting at `start` (within them).
// Completes with the day picked, or none when the user cancels.
class ConfirmDatePicker {
public:
    virtual ~ConfirmDatePicker() = default;
    virtual QCoro::Task<std::optional<QDate>> pick(QWidget* anchor, QDate start, QDate first,
                                                   QDate last) = 0;
};

}  // namespace vorlane
