#pragma once
// The camera page and the barcode scanner, for screens of any subsystem:
// both are reached by their route names, so a screen that takes a picture
// or reads a code does not build on the capture screens themselves.
//
//   auto scanning = ui::scanBarcode(this, false);
//   if (const std::optional<QString> code = co_await scanning) search(*code);

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

// The picture file the camera page took, or none when it was left (or no
// navigator or camera page is there).
QCoro::Task<std::optional<QString>> takePicture(QWidget* from);

// The code the scanner dialog read, or none when it was closed without one.
// `dismissible` lets a tap outside the dialog close it.
QCoro::Task<std::optional<QString>> scanBarcode(QWidget* from, bool dismissible);

}  // namespace ui
