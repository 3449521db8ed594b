#pragma once

#include "features/chat/presentation/ConfirmDatePicker.h"

namespace vorlane {

// The program's date picker: a month calendar on a card over the window's modal barrier; a click
// on a day picks it, "取消", a tap outside or Escape cancel.
class CalendarDatePicker : public ConfirmDatePicker {
public:
    QCoro::Task<std::optional<QDate>> pick(QWidget* anchor, QDate start, QDate first,
                                           QDate last) override;
};

}  // namespace vorlane
