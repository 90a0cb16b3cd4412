#pragma once

class QLayout;

namespace ui {

// Empties `layout`: its widgets are hidden at once (so a rebuilt list never
// shows old and new rows together) and deleted when control returns to the
// event loop, so a row whose own tap started the rebuild survives its
// handler; spacers and stretches go too.
void clearLayout(QLayout* layout);

}  // namespace ui
