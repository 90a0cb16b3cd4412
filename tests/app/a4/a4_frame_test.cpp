// The frame every A4 design shares: the forgiving key lookup, numbers and
// amounts, the three timestamp scales, the QR payload in its TLV and JSON
// forms, the file name, the customer phone, the cart lines and the logo.

#include <app/a4/a4_frame.h>

#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QByteArray>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using store::Record;

// The local zone of the process, for the tests that read local time.
class InZone {
 public:
  // Both members are filled from TZ in the initialiser list, before the body overwrites it. had_
  // keeps an unset TZ apart from one set to an empty text, so that the destructor can restore
  // either.
  explicit InZone(const char* zone) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    // The C library holds on to the zone it last read, so a changed TZ counts for local time only
    // after tzset.
    tzset();
  }
  // Runs when the test's scope ends, also after a failed ASSERT, so that later tests get the zone
  // they would have had. The variable must be back before tzset reads it.
  ~InZone() {
    if (had_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray saved_;
  bool had_;
};

// The fields of a TLV record: tag -> UTF-8 text.
std::map<int, QString> tlvFields(const QString& base64) {
  // Decoding skips characters outside the Base64 alphabet instead of failing, so text that is not
  // a TLV gives odd fields or none, not an error.
  const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
  std::map<int, QString> fields;
  // A record needs a tag and a length byte, so a single byte left at the end stops the loop. For
  // 01 04 "Shop" i goes from 0 to 6, the start of the next record.
  for (int i = 0; i + 1 < bytes.size();) {
    // char may be signed: without quint8 a length of 200 would read as -56 and send i backwards.
    const int tag = quint8(bytes[i]), length = quint8(bytes[i + 1]);
    // mid() clips a length that runs past the end, and a repeated tag replaces the earlier field.
    fields[tag] = QString::fromUtf8(bytes.mid(i + 2, length));
    i += 2 + length;
  }
  return fields;
}

// The keys are tried in the order given to _get. JSON null, blanks and the word "null" in either
// case count as no value, and what is found comes back trimmed. "Nullah Traders" guards against
// matching only the start of the word, and 12 shows that a number is returned as text.
TEST(A4KeyLookup, TakesTheFirstKeyThatHoldsARealText) {
  struct Case {
    Record record;
    const char* expected;
  };
  const Case cases[] = {
      {{{"name", "NULL"}, {"companyName", "Shop"}}, "Shop"},
      {{{"name", "null"}, {"companyName", "Shop"}}, "Shop"},
      {{{"name", "   "}, {"companyName", " Shop "}}, "Shop"},
      {{{"name", nullptr}, {"restaurantName", "Diner"}}, "Diner"},
      {{{"name", "Nullah Traders"}}, "Nullah Traders"},
      {{{"name", 12}}, "12"},
      {Record::object(), ""},
      {Record::array(), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a4::_get(c.record, {"name", "companyName", "restaurantName"}), c.expected) << c.record.dump();
}

TEST(A4Numbers, ReadAnyValueAndPrintTwoDecimalsHalvesAwayFromZero) {
  struct Case {
    Record value;
    double number;
  };
  // Naming Case in the first element fixes the type of the list; the other braces convert to it.
  // Text is trimmed before it is read, while true, null and an array count as 0 and do not throw.
  for (const Case& c : {Case{12.5, 12.5},
                        {"12.5", 12.5},
                        {" 7 ", 7},
                        {"abc", 0},
                        {nullptr, 0},
                        {true, 0},
                        {Record::array(), 0}})
    EXPECT_DOUBLE_EQ(a4::_number(c.value), c.number) << c.value.dump();
  // 0.125 is exact in binary and so a true half: it goes up to 0.13, where rounding halves to even
  // would give 0.12.
  EXPECT_EQ(a4::_fixed(0.125), "0.13");
  EXPECT_EQ(a4::_fixed(1.005), "1.00") << "1.005 is held below the half";
  EXPECT_EQ(a4::_fixed(26.086956), "26.09");
  EXPECT_EQ(a4::_fixed(0), "0.00");
}

TEST(A4Times, TheThreeTimestampScalesGiveOneQrTime) {
  const Record account{{"name", "Shop"}, {"taxNo", "300000000000003"}};
  QString first;
  // The same instant in seconds, milliseconds and microseconds; the size of the number alone tells
  // the scale.
  for (const Record& ts :
       {Record(1'700'000'000LL), Record(1'700'000'000'000LL), Record(1'700'000'000'000'000LL)}) {
    const a4::InvoiceQr qr = a4::_invoiceQr({{"timestamp", ts}}, account);
    // Stops here if the payload is the JSON form, which has no tag 3 to read.
    ASSERT_FALSE(qr.informationOnly);
    const QString time = tlvFields(qr.text)[3];
    EXPECT_EQ(time, "2023-11-14T22:13:20.000Z") << ts.dump();
  }
  // The last 123 microseconds lengthen the fraction to six digits, .000123; a time of whole
  // milliseconds keeps three.
  EXPECT_EQ(a4::isoUtc(a4::invoiceTime(Record(1'700'000'000'000'123LL))), "2023-11-14T22:13:20.000123Z")
      << "microseconds only when there are some";
  EXPECT_EQ(a4::isoUtc(a4::invoiceTime(Record("2024-01-02T03:04:05.678Z"))), "2024-01-02T03:04:05.678Z");
}

TEST(A4Times, TheDateTextReadsSmallNumbersAsMilliseconds) {
  InZone utc("UTC");
  // Unlike the QR time, the date text does not take this number for seconds. 1,700,000,000 ms are
  // 19 days, 16 hours and 13 minutes after the epoch, hence 20 January 1970.
  EXPECT_EQ(a4::_formatDate(Record(1'700'000'000LL)), "20/01/1970 16:13");
  EXPECT_EQ(a4::_formatDate(Record(1'700'000'000'000'000LL)), "14/11/2023 22:13");
  EXPECT_EQ(a4::_formatDate(Record(1'700'000'000'000LL)), "14/11/2023 22:13");
  EXPECT_EQ(a4::_formatDate(Record("2024-01-02T03:04:05Z")), "02/01/2024 03:04");
  // Unreadable: the current time, in the same shape.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"))
                  .match(a4::_formatDate(Record("yesterday")))
                  .hasMatch());
}

TEST(A4Times, LocalTimeIsShownInTheLocalZone) {
  // Riyadh is three hours ahead of UTC, so 22:13 on the 14th becomes 01:13 on the 15th, and a
  // mix-up of zones shows in the day as well as the hour.
  InZone riyadh("Asia/Riyadh");
  EXPECT_EQ(a4::_formatDate(Record(1'700'000'000'000'000LL)), "15/11/2023 01:13");
  // isoAsHeld writes the local clock time without a "Z"; isoUtc below converts the same value
  // first.
  EXPECT_EQ(a4::isoAsHeld(a4::invoiceTime(Record(1'700'000'000'000'000LL))), "2023-11-15T01:13:20.000");
  // The TLV time is UTC whatever the zone.
  EXPECT_EQ(a4::isoUtc(a4::invoiceTime(Record(1'700'000'000'000'000LL))), "2023-11-14T22:13:20.000Z");
}

TEST(A4Qr, AValidSaudiVatGivesTheFiveTagTlv) {
  const Record order{{"timestamp", 1'700'000'000'000'000LL}, {"finalTotal", 115}, {"taxTotal", 15}};
  // The second number ends in a blank. It still counts as valid, and tag 2 must hold it without
  // the blank.
  for (const char* vat : {"300000000000003", "300000000000003 "}) {
    const a4::InvoiceQr qr = a4::_invoiceQr(order, {{"name", "Shop"}, {"taxNo", vat}});
    EXPECT_FALSE(qr.informationOnly) << vat;
    const auto fields = tlvFields(qr.text);
    EXPECT_EQ(fields, (std::map<int, QString>{{1, "Shop"},
                                              {2, "300000000000003"},
                                              {3, "2023-11-14T22:13:20.000Z"},
                                              {4, "115.00"},
                                              {5, "15.00"}}))
        << vat;
    const QByteArray bytes = QByteArray::fromBase64(qr.text.toLatin1());
    // Tag 1, then the length of "Shop", 4. The explicit size of 2 makes the literal a byte count,
    // not a terminated string.
    EXPECT_EQ(bytes.left(2), QByteArray("\x01\x04", 2));
  }
  // An Arabic seller name counts its UTF-8 bytes.
  const a4::InvoiceQr arabic = a4::_invoiceQr(order, {{"name", "متجر"}, {"taxNo", "300000000000003"}});
  // Four Arabic letters take two bytes each in UTF-8, so the length byte is 8; counting characters
  // would give 4 and cut the name in half.
  EXPECT_EQ(QByteArray::fromBase64(arabic.text.toLatin1()).left(2), QByteArray("\x01\x08", 2));
}

TEST(A4Qr, AnythingElseGivesTheInformationJsonInItsOrder) {
  const Record order{
      {"id", "INV-7"}, {"timestamp", 1'700'000'000'000'000LL}, {"finalTotal", "115"}, {"taxTotal", 15}};
  struct Case {
    Record account;
    const char* why;
  };
  // A TLV length is a single byte and ends at 255, so a name of 256 bytes cannot be written and
  // the whole payload falls back to JSON, although the VAT number is valid.
  const QString longName(256, QLatin1Char('a'));
  const Case cases[] = {
      {{{"name", "Shop"}, {"taxNo", "30000000000003"}, {"currencySymbol", "SAR"}}, "14 digits"},
      {{{"name", "Shop"}, {"taxNo", "30000000000000A"}, {"currencySymbol", "SAR"}}, "a letter"},
      {{{"name", "Shop"}, {"taxNo", "٣00000000000003"}, {"currencySymbol", "SAR"}}, "an Arabic digit"},
      {{{"name", store::toStd(longName)}, {"taxNo", "300000000000003"}, {"currencySymbol", "SAR"}},
       "a 256-byte seller name"},
  };
  for (const Case& c : cases) {
    const a4::InvoiceQr qr = a4::_invoiceQr(order, c.account);
    EXPECT_TRUE(qr.informationOnly) << c.why;
    const Record json = Record::parse(qr.text.toStdString());
    // A vector, not a set, so that the comparison covers the order of the members as well as their
    // names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : json.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"type", "invoice", "date", "total", "tax", "currency", "seller"}))
        << c.why;
    EXPECT_EQ(json["type"], "INVOICE_INFORMATION_ONLY_NOT_ZATCA");
    EXPECT_EQ(json["invoice"], "INV-7");
    // finalTotal was stored as the text "115"; text and numbers print alike with two decimals.
    EXPECT_EQ(json["total"], "115.00");
    EXPECT_EQ(json["tax"], "15.00");
    EXPECT_EQ(json["currency"], "SAR");
  }
  // No seller: the member is left out.
  const Record json = Record::parse(a4::_invoiceQr({{"billNo", "B-1"}}, Record::object()).text.toStdString());
  // An order with only a billNo: it stands in for the missing id, and the missing total prints as
  // 0.00.
  EXPECT_FALSE(json.contains("seller"));
  EXPECT_EQ(json["invoice"], "B-1");
  EXPECT_EQ(json["total"], "0.00");
}

TEST(A4Qr, AStoredQrIsUsedUnchangedEvenWithoutVat) {
  // The stored code wins before the VAT number is looked at, so an empty taxNo does not lead to
  // the JSON form.
  const a4::InvoiceQr qr = a4::_invoiceQr({{"zatcaQr", " AQRTaG9w "}}, {{"name", "Shop"}, {"taxNo", ""}});
  EXPECT_FALSE(qr.informationOnly);
  EXPECT_EQ(qr.text, "AQRTaG9w") << "trimmed by the lookup, otherwise as stored";
  // With both keys set, zatcaQrCode comes before zatcaQr.
  EXPECT_EQ(a4::_invoiceQr({{"zatcaQrCode", "X"}, {"zatcaQr", "Y"}}, Record::object()).text, "X");
}

TEST(A4FileName, TheIdMadeSafeElseTheDesignsOwnName) {
  struct Case {
    Record order;
    const char* expected;
  };
  // Only a missing or null id passes on to billNo. A blank id is taken as present and empty, so it
  // leads to the design's own name even though a billNo is there. In "../x" the two dots and the
  // slash each become an underscore, which with the one after "Invoice" makes four.
  const Case cases[] = {
      {{{"id", "INV/2024 01"}}, "Invoice_INV_2024_01.pdf"},
      {{{"billNo", "B-7"}}, "Invoice_B-7.pdf"},
      {{{"id", nullptr}, {"billNo", "B-7"}}, "Invoice_B-7.pdf"},
      {{{"id", "   "}, {"billNo", "B-7"}}, "a4_sales_invoice_2.pdf"},
      {Record::object(), "a4_sales_invoice_2.pdf"},
      {{{"id", "../x"}}, "Invoice____x.pdf"},
      {{{"id", 42}}, "Invoice_42.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a4::invoiceFileName(c.order, "a4_sales_invoice_2.pdf"), c.expected) << c.order.dump();
}

TEST(A4Frame, CustomerPhoneAndCartLines) {
  // Only null or a missing key passes on to customerMobile. An empty customerPhone wins, unlike in
  // _get, where a blank is skipped.
  EXPECT_EQ(a4::customerPhone({{"customerPhone", " 0501 "}, {"customerMobile", "0502"}}), "0501");
  EXPECT_EQ(a4::customerPhone({{"customerPhone", ""}, {"customerMobile", "0502"}}), "")
      << "an empty phone is not null";
  EXPECT_EQ(a4::customerPhone({{"customerPhone", nullptr}, {"customerMobile", "0502"}}), "0502");
  EXPECT_EQ(a4::customerPhone(Record::object()), "");

  // The keys run b, x, a, so sorting by key would put A first. "x" holds a number and is dropped.
  const Record order{{"cart", {{"b", {{"name", "B"}}}, {"x", 5}, {"a", {{"name", "A"}}}}}};
  const auto lines = a4::cartLines(order);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["name"], "B") << "in the cart's order";
  EXPECT_EQ(lines[1]["name"], "A");
  // A cart must be a map: an array gives no lines, even when its elements are proper ones.
  EXPECT_TRUE(a4::cartLines({{"cart", Record::array({Record{{"name", "A"}}})}}).empty());
}

TEST(A4Logo, AMissingFileIsQuietAndABadPictureIsLogged) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.png");
  {
    // The inner scope closes the file, so its content is on disk before the logo is loaded.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  const QString good = dir.filePath("good.png");
  QImage picture(8, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(good));

  // One capture serves the whole test, so the counts below add up: 0 after the missing file, 1
  // after the bad picture, 2 after the missing asset.
  test_support::LogCapture log;
  EXPECT_FALSE(test_support::runTask(
      a4::_companyLogo({{"logo", store::toStd(dir.filePath("none.png"))}}, "Invoice 2 logo issue: ")));
  EXPECT_TRUE(log.startingWith("Invoice 2 logo issue: ").isEmpty());
  EXPECT_FALSE(
      test_support::runTask(a4::_companyLogo({{"logo", store::toStd(bad)}}, "Invoice 2 logo issue: ")));
  EXPECT_EQ(log.startingWith("Invoice 2 logo issue: ").size(), 1);
  EXPECT_FALSE(test_support::runTask(
      a4::_companyLogo({{"logo", "assets/images/missing-logo.png"}}, "Invoice 2 logo issue: ")));
  EXPECT_EQ(log.startingWith("Invoice 2 logo issue: ").size(), 2) << "an asset that is not there";
  // The text "null" counts as no logo, and the lookup goes on to companyLogo.
  const auto logo = test_support::runTask(
      a4::_companyLogo({{"logo", "null"}, {"companyLogo", store::toStd(good)}}, "Invoice 2 logo issue: "));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->size(), QSize(8, 4));
}

TEST(A4Font, TheInvoiceFontHasLatinAndArabicLetters) {
  const printing::PdfFontPair fonts = test_support::runTask(a4::invoiceFont());
  const QFontMetricsF m(fonts.font(12));
  for (const QChar c : QStringLiteral("Aaz0بسم"))
    EXPECT_TRUE(m.inFontUcs4(c.unicode())) << QString(c).toStdString();
  EXPECT_EQ(fonts.regular.family, fonts.bold.family) << "one file serves both faces";
}

TEST(A4Font, AMissingFontAssetIsAnError) {
  a4::setInvoiceFontKeyForTesting("assets/fonts/NoSuchFont.ttf");
  EXPECT_ANY_THROW(test_support::runTask(a4::invoiceFont()));
  // The key is shared state that outlives the test, so it is cleared for later users of
  // invoiceFont. The check above is an EXPECT, which does not leave the function on failure, so
  // this line is still reached.
  a4::setInvoiceFontKeyForTesting({});
}

}  // namespace
