/*
 * Turns each posted call into a queued call that later runs from the context object's event loop.
 */
#include "platform/gui/QtMainThreadMailbox.h"

#include <QCoreApplication>
#include <QMetaObject>

TQtMainThreadMailbox::TQtMainThreadMailbox(QObject* context)
    : FContext(context != nullptr ? context : QCoreApplication::instance()) {}

void TQtMainThreadMailbox::Post(std::function<void()> call) {
  // With no context object the call is dropped without running.
  if (FContext != nullptr) QMetaObject::invokeMethod(FContext, std::move(call), Qt::QueuedConnection);
}
