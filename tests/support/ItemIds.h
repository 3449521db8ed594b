#pragma once

#include <QStringList>

namespace vorlane::test {

// The ids of a list's items, in its order.
template <class List>
QStringList ids(const List& items) {
    QStringList out;
    for (const auto& item : items) out << item.id;
    return out;
}

}  // namespace vorlane::test
