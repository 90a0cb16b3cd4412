#pragma once
// The bilingual 80 mm receipt: every heading and label in English and Arabic
// side by side, every line painted and handed on as raster bytes. A shop
// chooses it with the company profile's invoice design "receipt_2". The
// design talks to no printer: its caller's sink takes each chunk in order
// and adds whatever its printer needs around it; feed, cut and drawer are
// the caller's too.

#include <app/store/record.h>

#include <QByteArray>
#include <QString>

#include <functional>

namespace printing {

class Receipt80mm2 {
 public:
  Receipt80mm2() = delete;

  using Sink = std::function<void(const QByteArray&)>;
  using NativeQr = std::function<void(const QString&)>;

  // The account's invoicePrinterType, trimmed and lower-cased, is "receipt_2".
  static bool selected(const store::Record& account);

  // Hands every painted line of the receipt of `order` to `sink`, in order.
  // With `nativeQr` the QR code goes to it as text instead of as a picture.
  // Painting failures are not caught: they end the render and reach the
  // caller.
  static void render(const store::Record& order, const store::Record& account, const Sink& sink,
                     const NativeQr& nativeQr = {});

  // A value's text form, trimmed ("" when absent); that text as a number (0
  // when it reads as none); the number with two decimals.
  static QString s(const store::Record& record, const char* key);
  static double n(const store::Record& record, const char* key);
  static QString money(const store::Record& record, const char* key);
};

}  // namespace printing
