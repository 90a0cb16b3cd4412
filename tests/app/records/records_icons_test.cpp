// The records screen's signs: each glyph keeps its own picture however many
// times, in whatever order, and at whatever size the rows paint it.

#include <app/records/records_icons.h>

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <gtest/gtest.h>

#include <vector>

namespace {

using records::Glyph;

QImage painted(Glyph glyph, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  records::paintGlyph(p, glyph, QRectF(0, 0, size, size), Qt::black);
  p.end();
  return image;
}

int inkedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

// Two glyphs share one drawing (the clock of a queued bill and of the work
// periods); every other pair differs.
bool sameDrawing(Glyph a, Glyph b) {
  const auto clock = [](Glyph g) { return g == Glyph::scheduled || g == Glyph::workHistory; };
  return a == b || (clock(a) && clock(b));
}

TEST(RecordsGlyphs, EachGlyphKeepsItsOwnPictureWhateverWasPaintedBefore) {
  std::vector<Glyph> all;
  for (int g = int(Glyph::lock); g <= int(Glyph::devices); ++g) all.push_back(Glyph(g));
  std::vector<QImage> first;
  for (Glyph g : all) first.push_back(painted(g, 48));
  // Painted again in the reverse order, each matches its first picture.
  for (std::size_t i = all.size(); i-- > 0;)
    EXPECT_EQ(painted(all[i], 48), first[i]) << "glyph " << int(all[i]);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_GT(inkedPixels(first[i]), 0) << "glyph " << int(all[i]);
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      if (!sameDrawing(all[i], all[j])) {
        EXPECT_NE(first[i], first[j]) << "glyphs " << int(all[i]) << " and " << int(all[j]);
      }
    }
  }
}

TEST(RecordsGlyphs, AGlyphScalesToTheBoxItIsGiven) {
  // The same drawing at twice the size covers about four times the pixels
  // (a little less for thin strokes, whose soft edges count at every size).
  for (Glyph g : {Glyph::sendNow, Glyph::bin, Glyph::cloudOutline, Glyph::verified}) {
    const int small = inkedPixels(painted(g, 24)), large = inkedPixels(painted(g, 48));
    EXPECT_GT(2 * large, 5 * small) << "glyph " << int(g);
    EXPECT_LT(large, 5 * small) << "glyph " << int(g);
  }
}

}  // namespace
