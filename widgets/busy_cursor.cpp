/*
 * Pushes a wait cursor onto Qt's override stack and pops it on destruction, so guards can nest.
 */
#include "busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace posfilter {

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace posfilter
