/*
 * Checks how an id becomes a file name stem: the allowed ASCII characters pass, and every other
 * UTF-16 unit turns into one underscore.
 */
#include <app/core/file_names.h>

#include <gtest/gtest.h>

namespace {

TEST(FileNameSafe, KeepsAsciiLettersDigitsUnderscoreAndHyphenOnly) {
  // "../../etc" has six marks before its letters, hence six underscores.
  const struct {
    const char16_t* id;
    const char16_t* stem;
  } cases[] = {
      {u"INV-2024_01", u"INV-2024_01"},
      {u"INV/2024 01", u"INV_2024_01"},
      {u"A/B:1", u"A_B_1"},
      {u"../../etc", u"______etc"},
      {u"C:\\x", u"C__x"},
      {u"فاتورة7", u"______7"},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::fileNameSafe(QString::fromUtf16(c.id)), QString::fromUtf16(c.stem))
        << QString::fromUtf16(c.id).toStdString();
}

// The literal is split before "b" because the escape \x80 would otherwise take it as another hex
// digit.
TEST(FileNameSafe, ACharacterOutsideTheBasicPlaneBecomesOneMarkPerCodeUnit) {
  // An emoji is two UTF-16 units; each is replaced, so nothing of it survives.
  EXPECT_EQ(core::fileNameSafe(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), QStringLiteral("a__b"));
}

}  // namespace
