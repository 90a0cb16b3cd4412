#pragma once
// The one question an editor asks before it deletes its record: "Delete" /
// "Are you sure?" with "Cancel" and a red "OK".

#include <QCoroTask>

class QWidget;

namespace ui {

// True when the user chose "OK" and `context` still exists.
QCoro::Task<bool> confirmDelete(QWidget* context);

}  // namespace ui
