#pragma once

class QWidget;

namespace ui {

// Runs the application under the image asset bundle: its root widget goes
// into the engine's view. False (and logged) when no engine runs; the widget
// then still belongs to the caller.
bool runOrbayProtectedApp(QWidget* root);

}  // namespace ui
