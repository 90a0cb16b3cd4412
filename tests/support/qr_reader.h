#pragma once
// Reads QR symbols back from pictures of pages and screens, as a phone's
// camera would, so tests check what a customer's scan gives.

#include <QImage>
#include <QStringList>

namespace test_support {

// The texts of every QR symbol in the picture, top to bottom.
QStringList readQrCodes(const QImage& picture);

}  // namespace test_support
