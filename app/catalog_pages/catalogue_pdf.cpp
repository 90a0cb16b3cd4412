/*
 * Lays out product records as an A4 catalogue and returns the PDF bytes. Builder groups the
 * records into category sections, measures each cell, then hands the page layout drawing functions
 * that carry copies of what they need. Measuring and drawing walk through the same vertical steps,
 * so a change to one needs the same change in the other. Pictures and barcode symbols are cached
 * for one document and shared by repeated products. A barcode that cannot be encoded ends the
 * whole run with an exception.
 */
#include <app/catalog_pages/catalogue_pdf.h>

#include <app/catalog_pages/code128_symbol.h>
#include <app/printing/pdf_layout.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace catalog_pages {

namespace {

constexpr double kMargin = 32;
constexpr double kTitleGap = 12;
constexpr double kFooterGap = 16;
constexpr double kSectionGapAbove = 24;
constexpr double kSectionGapBelow = 12;
constexpr double kSectionPadX = 12;
constexpr double kSectionPadY = 8;
constexpr double kSectionRadius = 6;
constexpr double kCellWidth = 250;
constexpr double kCellSpacing = 15;
constexpr double kCellPadding = 12;
constexpr double kCellBorder = 1.5;
constexpr double kCellRadius = 8;
constexpr double kPicture = 60;
constexpr double kPictureRadius = 4;
constexpr double kBadgePadX = 8;
constexpr double kBadgePadY = 4;
constexpr double kBadgeRadius = 4;
constexpr double kBarcodeWidth = 141.73;  // 50 mm
constexpr double kBarcodeHeight = 28.35;  // 10 mm
constexpr int kNameLines = 2;
// Pictures are kept at most this many pixels on a side: a 60 pt frame at
// about 430 dpi, sharp in print without carrying a camera's full photo.
constexpr int kPicturePixels = 360;

// Markers count from 0, so "Page @arg0 / @arg1" with 2 and 5 becomes "Page 2 / 5". Because they
// are numbered, a translation may put them in another order, repeat one or leave one out.
QString filled(QString pattern, const QStringList& args) {
  for (int i = 0; i < args.size(); ++i) pattern.replace(QStringLiteral("@arg%1").arg(i), args[i]);
  return pattern;
}

// Every picture once: read, cropped to the square a cover fit shows, and
// kept under one QImage so the PDF writer embeds it once.
class PictureCache {
 public:
  // Failures are stored as null images, so a bad path is read and logged once, and each request
  // for it gives null. Returned pointers stay valid while further pictures are added, because a
  // std::map does not move its entries.
  const QImage* get(const QString& path) {
    auto found = cache_.find(path);
    if (found == cache_.end()) found = cache_.emplace(path, load(path)).first;
    return found->second.isNull() ? nullptr : &found->second;
  }

 private:
  static QImage load(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning().noquote() << QStringLiteral("Could not load image: ") + file.errorString();
      return {};
    }
    QImageReader reader(&file);
    // The orientation stored in the photo is applied on reading, so the crop below works on the
    // upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
      qWarning().noquote() << QStringLiteral("Could not load image: ") + reader.errorString();
      return {};
    }
    const int side = std::min(image.width(), image.height());
    // Takes the middle square: 400 by 300 pixels gives side 300, cut from x = 50, y = 0. Only a
    // side above the limit is scaled, so small pictures are not enlarged.
    image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side > kPicturePixels)
      image = image.scaled(kPicturePixels, kPicturePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
  }
  std::map<QString, QImage> cache_;
};

struct Fonts {
  QFont title, section, name, price, pageNumber, category, small;
};

// Up to `maxLines` lines of `text` wrapped at `width`, the last one cut
// with "…" when more would follow.
QStringList wrapped(const QString& text, const QFont& font, QPaintDevice* device, double width,
                    int maxLines) {
  QStringList out;
  if (text.isEmpty()) return out;
  const QFontMetricsF m(font, device);
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  QString line;
  int i = 0;
  for (; i < words.size(); ++i) {
    const QString tryLine = line.isEmpty() ? words[i] : line + u' ' + words[i];
    // The first word of a line is taken even when it is wider than the line, so every word finds a
    // place and no empty line is produced ahead of it.
    if (line.isEmpty() || m.horizontalAdvance(tryLine) <= width) {
      line = tryLine;
      continue;
    }
    out << line;
    line = words[i];
    // Stops with `i` on the first word of the last permitted line, so the code below can join all
    // that remains. For two lines this happens after the first is stored, which is why `maxLines`
    // has to be at least 2.
    if (out.size() == maxLines - 1) break;
  }
  if (i < words.size()) {
    // The last line holds the rest, cut to the width.
    QStringList rest = words.mid(i);
    line = rest.join(u' ');
  }
  // Reached also when the words ran out early; elidedText() then returns a line that fits
  // unchanged. Text made only of spaces yields one empty line, while empty text has already
  // returned none.
  out << m.elidedText(line, Qt::ElideRight, width);
  return out;
}

// Worked out once by measure() and copied into the cell's drawing, so the space reserved and the
// space drawn come from the same numbers.
struct CellLayout {
  double height = 0;
  double badgeWidth = 0, badgeHeight = 0;
  QStringList nameLines;
};

// Makes one document per object, since build() adds its header, footer and sections to the same
// `doc_`. Fonts are measured against the layout's own device, so that text widths and heights fit
// its resolution.
class Builder {
 public:
  Builder(const printing::PdfFontPair& faces, const CatalogueTexts& texts)
      : texts_(texts),
        doc_(printing::PdfPageFormat{QSizeF(595.28, 841.89), QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     false},
             faces) {
    namespace t = ui::catalogueDocType;
    f_.title = faces.font(t::title, true);
    f_.section = faces.font(t::section, true);
    f_.name = faces.font(t::name, true);
    f_.price = faces.font(t::price, true);
    f_.pageNumber = faces.font(t::pageNumber);
    f_.category = faces.font(t::category, true);
    f_.small = faces.font(t::small);
    device_ = doc_.measureDevice();
  }

  QByteArray build(const store::RecordList& items) {
    const double titleHeight = line(f_.title);
    const Fonts fonts = f_;
    const QString title = texts_.title, pagePattern = texts_.page;
    doc_.pageHeader(titleHeight + kTitleGap, [fonts, title, titleHeight](QPainter& p, const QRectF& box) {
      p.setFont(fonts.title);
      p.setPen(ui::Palette::catalogueAccent);
      p.drawText(QRectF(box.left(), box.top(), box.width(), titleHeight),
                 int(Qt::AlignHCenter | Qt::AlignTop), title);
    });
    const double pageLine = line(f_.pageNumber);
    // The reserved height includes the gap, and the text sits on the bottom edge of the box, which
    // leaves the gap between it and the cells.
    doc_.pageFooter(kFooterGap + pageLine,
                    [fonts, pagePattern, pageLine](QPainter& p, const QRectF& box, int page, int pages) {
                      p.setFont(fonts.pageNumber);
                      p.setPen(ui::Palette::cataloguePageNumber);
                      p.drawText(QRectF(box.left(), box.bottom() - pageLine, box.width(), pageLine),
                                 int(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop),
                                 filled(pagePattern, {QString::number(page), QString::number(pages)}));
                    });

    // Sections by category, case-blind; cells by name within each.
    std::vector<std::pair<QString, store::RecordList>> groups;
    {
      // Maps each key to its position in `groups`. An index stays right when the vector grows and
      // moves its elements, where a pointer would not.
      QHash<QString, size_t> at;
      for (const store::Record& item : items) {
        const QString key = categoryKey(item);
        auto found = at.find(key);
        if (found == at.end()) {
          found = at.insert(key, groups.size());
          groups.push_back({key, {}});
        }
        groups[*found].second.push_back(item);
      }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first.toLower() < b.first.toLower(); });
    for (auto& [key, cells] : groups) {
      // Being stable, the sort keeps the copies made by expandSelection() next to each other, even
      // when another product has the same name.
      std::stable_sort(cells.begin(), cells.end(), [](const store::Record& a, const store::Record& b) {
        return store::text(a, "name").toLower() < store::text(b, "name").toLower();
      });
      section(key, cells);
    }
    return doc_.toPdf(texts_.title);
  }

 private:
  double line(const QFont& font) const { return QFontMetricsF(font, device_).height(); }

  void section(const QString& key, const store::RecordList& cells) {
    const double barHeight = kSectionPadY * 2 + line(f_.section);
    // The last cell in a row needs no spacing after it, so one spacing is added to the width
    // first. For a width of 531.28, 546.28 / 265 = 2.06 gives two cells. At least one is kept, as
    // the row loop below advances by this number.
    const int perRow = std::max(1, int((doc_.width() + kCellSpacing) / (kCellWidth + kCellSpacing)));
    std::vector<CellLayout> layouts;
    for (const store::Record& c : cells) layouts.push_back(measure(c));
    // The bar stays with its first row of cells.
    double firstRow = 0;
    for (int i = 0; i < perRow && i < int(layouts.size()); ++i)
      firstRow = std::max(firstRow, layouts[size_t(i)].height);
    doc_.gap(kSectionGapAbove);
    // Asks for room for the bar, the gap under it and the tallest cell of the first row, so a
    // heading is not left alone at the foot of a page.
    doc_.keepTogether(barHeight + kSectionGapBelow + firstRow);
    const QString label = key.toUpper();
    const QFont font = f_.section;
    doc_.block(barHeight, [label, font](QPainter& p, const QRectF& box) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(ui::Palette::catalogueAccent);
      p.drawRoundedRect(box, kSectionRadius, kSectionRadius);
      p.setFont(font);
      p.setPen(ui::Palette::documentPaper);
      // Without AlignAbsolute, Qt would flip the left alignment for right-to-left text. Wrapping
      // is off because the bar is only one line high.
      QTextOption option(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
      option.setWrapMode(QTextOption::NoWrap);
      p.drawText(box.adjusted(kSectionPadX, kSectionPadY, -kSectionPadX, -kSectionPadY), label, option);
    });
    doc_.gap(kSectionGapBelow);
    for (size_t start = 0; start < cells.size(); start += size_t(perRow)) {
      if (start > 0) doc_.gap(kCellSpacing);
      const size_t end = std::min(cells.size(), start + size_t(perRow));
      double height = 0;
      std::vector<std::function<void(QPainter&, const QRectF&)>> draws;
      for (size_t i = start; i < end; ++i) {
        height = std::max(height, layouts[i].height);
        // Pictures are loaded and barcodes encoded here, before the row is handed over, so an
        // unusable barcode throws before toPdf() is reached.
        draws.push_back(cellDrawing(cells[i], layouts[i]));
      }
      // The row is as high as its tallest cell. Each cell starts at the top and frames only its
      // own measured height, so neighbours may end at different levels.
      doc_.block(height, [draws](QPainter& p, const QRectF& box) {
        double x = box.left();
        for (const auto& draw : draws) {
          draw(p, QRectF(x, box.top(), kCellWidth, box.height()));
          x += kCellWidth + kCellSpacing;
        }
      });
    }
  }

  CellLayout measure(const store::Record& item) const {
    CellLayout l;
    const QFontMetricsF price(f_.price, device_);
    const QString badge = filled(texts_.price, {catalogPriceText(item)});
    l.badgeWidth = price.horizontalAdvance(badge) + 2 * kBadgePadX;
    l.badgeHeight = price.height() + 2 * kBadgePadY;
    const double inner = kCellWidth - 2 * kCellPadding;
    l.nameLines = wrapped(store::text(item, "name"), f_.name, device_, inner, kNameLines);
    const double nameHeight =
        QFontMetricsF(f_.name, device_).height() * std::max<qsizetype>(l.nameLines.size(), 1);
    // Adds up the steps that cellDrawing() takes with `y`. With a badge no higher than the picture
    // the fixed part is 12 + 60 + 12 + 4 + 12 + 28.35 + 12 = 140.35, plus the name and category
    // lines. Barcode space is kept even for a product without one, and a missing name still counts
    // as one line.
    l.height = kCellPadding + std::max(kPicture, l.badgeHeight) + 12 + nameHeight + 4 + line(f_.category) +
               12 + kBarcodeHeight + kCellPadding;
    return l;
  }

  // The cell's drawing; its picture and symbol are made now, once each.
  std::function<void(QPainter&, const QRectF&)> cellDrawing(const store::Record& item, const CellLayout& l) {
    const QImage* picture = pictures_.get(store::text(item, "image"));
    // Copying a QImage shares its pixels and its cache key, so cells with the same path still
    // refer to one picture.
    const QImage image = picture ? *picture : QImage();
    const QString barcode = store::text(item, "barcode");
    std::shared_ptr<const Code128Bars> bars;
    if (!barcode.isEmpty()) bars = symbol(barcode, store::text(item, "name"));
    const QString badge = filled(texts_.price, {catalogPriceText(item)});
    const QString category = categoryKey(item).toUpper();
    const QString noImage = texts_.noImage;
    const Fonts f = f_;
    const double nameLine = line(f_.name), categoryLine = line(f_.category);
    // Everything used inside is captured by value, including the layout passed by reference, so
    // the function does not depend on the Builder or on the record.
    return [=](QPainter& p, const QRectF& cell) {
      p.setRenderHint(QPainter::Antialiasing);
      // A pen draws half its width on each side of the path. Moving the frame in by 0.75 keeps the
      // whole 1.5 border inside the cell.
      const double half = kCellBorder / 2;
      QRectF frame(cell.left() + half, cell.top() + half, cell.width() - kCellBorder, l.height - kCellBorder);
      p.setPen(QPen(ui::Palette::catalogueCellBorder, kCellBorder));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(frame, kCellRadius, kCellRadius);

      const double x = cell.left() + kCellPadding;
      const double inner = cell.width() - 2 * kCellPadding;
      double y = cell.top() + kCellPadding;
      const QRectF pictureBox(x, y, kPicture, kPicture);
      QPainterPath rounded;
      rounded.addRoundedRect(pictureBox, kPictureRadius, kPictureRadius);
      if (!image.isNull()) {
        // The clip gives the picture its rounded corners and must be undone, or the badge and
        // texts drawn next would be cut to the picture's box.
        p.save();
        p.setClipPath(rounded);
        p.drawImage(pictureBox, image);
        p.restore();
      } else {
        p.fillPath(rounded, ui::Palette::catalogueNoImageFill);
        p.setFont(f.small);
        p.setPen(ui::Palette::catalogueNoImageInk);
        p.drawText(pictureBox, int(Qt::AlignCenter), noImage);
      }
      const QRectF badgeBox(x + inner - l.badgeWidth, y, l.badgeWidth, l.badgeHeight);
      QPainterPath badgePath;
      badgePath.addRoundedRect(badgeBox, kBadgeRadius, kBadgeRadius);
      p.fillPath(badgePath, ui::Palette::cataloguePriceFill);
      p.setFont(f.price);
      p.setPen(ui::Palette::cataloguePriceInk);
      p.drawText(badgeBox, int(Qt::AlignCenter), badge);
      y += std::max(kPicture, l.badgeHeight) + 12;

      p.setFont(f.name);
      p.setPen(ui::Palette::documentInk);
      for (const QString& text : l.nameLines) {
        QTextOption option(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        // The direction follows each line's own text, so mixed Arabic and Latin names are ordered
        // properly, while the absolute alignment keeps them at the left edge.
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(QRectF(x, y, inner, nameLine), text, option);
        y += nameLine;
      }
      // Matches the single line measure() counts for an empty name, keeping category and barcode
      // at their measured height.
      if (l.nameLines.isEmpty()) y += nameLine;
      y += 4;
      p.setFont(f.category);
      p.setPen(ui::Palette::catalogueCategoryInk);
      const QFontMetricsF cm(f.category, p.device());
      p.drawText(QRectF(x, y, inner, categoryLine), int(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop),
                 cm.elidedText(category, Qt::ElideRight, inner));
      y += categoryLine + 12;
      if (bars) {
        const QRectF box(cell.left() + (cell.width() - kBarcodeWidth) / 2, y, kBarcodeWidth, kBarcodeHeight);
        drawCode128(p, box, *bars, barcode, f.small);
      }
    };
  }

  // Encodes each distinct barcode once and shares the result between the cache and the drawings.
  // On failure the encoder's reason goes to the log, and the exception carries the translated text
  // with barcode and product name.
  std::shared_ptr<const Code128Bars> symbol(const QString& barcode, const QString& product) {
    auto found = symbols_.find(barcode);
    if (found != symbols_.end()) return found->second;
    try {
      auto bars = std::make_shared<const Code128Bars>(code128Bars(barcode));
      symbols_.emplace(barcode, bars);
      return bars;
    } catch (const BarcodeError& e) {
      qWarning().noquote() << QStringLiteral("Catalogue PDF: barcode \"%1\" of \"%2\": %3")
                                  .arg(barcode, product, QString::fromUtf8(e.what()));
      throw CataloguePdfError(filled(texts_.badBarcode, {barcode, product}).toStdString());
    }
  }

  CatalogueTexts texts_;
  printing::PdfLayout doc_;
  Fonts f_;
  QPaintDevice* device_ = nullptr;
  PictureCache pictures_;
  std::map<QString, std::shared_ptr<const Code128Bars>> symbols_;
};

}  // namespace

// Only a null or missing category gets the fallback; an empty name stays empty and forms its own
// section. A category really called "Uncategorized" shares the section of products that have none.
QString categoryKey(const store::Record& product) {
  const QString name = store::text(product, "categoryName");
  return store::isNullOrMissing(product, "categoryName") ? QStringLiteral("Uncategorized") : name;
}

// The first field that is present decides, even when its text is empty: an empty `retailPrice`
// gives "0" and `price` is not consulted. With `retailPrice` null and `price` 12, the `price` is
// used.
QString catalogPriceText(const store::Record& product) {
  for (const char* key : {"retailPrice", "price", "dineInPrice"}) {
    if (store::isNullOrMissing(product, key)) continue;
    const QString t = store::text(product, key);
    return t.isEmpty() ? QStringLiteral("0") : t;
  }
  return QStringLiteral("0");
}

// The result follows the order of the picks: a twice and b once gives a, a, b. Ids not found among
// the products are passed over, and a count of zero or less adds nothing.
store::RecordList expandSelection(const store::RecordList& products,
                                  const QList<QPair<QString, int>>& picks) {
  store::RecordList out;
  for (const auto& [id, copies] : picks) {
    const auto found = std::find_if(products.begin(), products.end(),
                                    [&](const store::Record& p) { return store::text(p, "id") == id; });
    if (found == products.end()) continue;
    for (int i = 0; i < copies; ++i) out.push_back(*found);
  }
  return out;
}

printing::PdfFontPair cataloguePdfFonts() { return printing::ArabicPdfSupport::fonts(); }

CatalogueTexts CatalogueTexts::translated() {
  // The values are assigned by position, so their order must match the fields of CatalogueTexts.
  // Marker numbers must match the argument lists given to filled(): page then total, and barcode
  // then product name.
  return {ui::translate(QStringLiteral("Restaurant Item Menu")),
          ui::translate(QStringLiteral("Price : @arg0")), ui::translate(QStringLiteral("No Image")),
          ui::translate(QStringLiteral("Page @arg0 / @arg1")),
          ui::translate(QStringLiteral("The barcode \"@arg0\" of @arg1 cannot be written as Code 128"))};
}

// Throws CataloguePdfError when a barcode cannot be encoded, so no partial catalogue is returned.
// An empty list adds no sections and leaves only the header and footer set up. The caches end with
// this call, so a picture changed on disk is read afresh next time.
QByteArray cataloguePdf(const store::RecordList& items, const printing::PdfFontPair& fonts,
                        const CatalogueTexts& texts) {
  Builder builder(fonts, texts);
  return builder.build(items);
}

}  // namespace catalog_pages
