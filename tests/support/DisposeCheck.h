#pragma once

#include "support/TestUtil.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <utility>

namespace vorlane::test {

// Disposes `controller` while `pending` (its work waiting for a late answer) runs, then calls
// `afterwards` (an operation that notifies while it is in use) and lets `pending` end: no
// listener of `signals` hears anything.
template <class Controller, class Pending, class... Signals>
void checkDisposeReleasesListeners(Controller& controller, Pending pending,
                                   const std::function<void()>& afterwards, Signals... signals) {
    int notified = 0;
    QObject listener;
    (QObject::connect(&controller, signals, &listener, [&notified] { ++notified; }), ...);
    controller.dispose();
    afterwards();
    awaitTask(std::move(pending));
    QCOMPARE(notified, 0);
}

}  // namespace vorlane::test
