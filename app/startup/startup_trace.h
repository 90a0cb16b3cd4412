#pragma once
// Marks of the start-up on the debug output, to see what runs before the
// first screen is drawn. Off unless the environment variable
// ORBAY_STARTUP_TRACE is set; then each mark is one line
// "[START] <ms since the application library was loaded> <mark>".

#include <QString>

class QWidget;

namespace startup {

bool tracing();
void traceMark(const QString& mark);

// Marks "first paint: <name>" once `page` has been drawn and the frame
// handed to the window system: the turn of the event loop after the page's
// first paint event.
void traceFirstPaint(QWidget* page, const QString& name);

}  // namespace startup
