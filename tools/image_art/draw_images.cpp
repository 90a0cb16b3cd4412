// Draws the application's pictures (logos, splash frames, login icons,
// placeholders, the dashboard's bar pictures and home cards) into a folder.
// Run by make_images.sh by hand when the art changes; the resulting files are
// committed under assets/images/ and the build never runs this.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <numbers>
#include <tuple>
#include <utility>

namespace {

const QColor kNavy(0x14, 0x30, 0x4A);
const QColor kBlue(0x1E, 0x7F, 0xC2);
const QColor kPrimary(0x30, 0xA8, 0xCF);
const QColor kTeal(0x2E, 0xC4, 0xB6);
const QColor kOrange(0xFF, 0xB0, 0x20);
const QColor kSlate(0x64, 0x74, 0x8B);

QString gOut;
QString gFamily = "Noto Sans";

void save(const QImage& image, const QString& name, int quality = -1) {
  const QString path = QDir(gOut).filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  if (!image.save(path, nullptr, quality)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage canvas(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

void smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont font(qreal px, int weight = QFont::Bold, qreal spacing = 0) {
  QFont f(gFamily);
  f.setPixelSize(qRound(px));
  f.setWeight(QFont::Weight(weight));
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// The brand mark: a rounded tile in the blue-to-teal gradient, a white ring
// for the "O" and an orange moon on a faint orbit.
void drawMark(QPainter& p, const QRectF& r) {
  const qreal s = r.width();
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, kBlue);
  g.setColorAt(0.55, kPrimary);
  g.setColorAt(1, kTeal);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, s * 0.24, s * 0.24);

  // Soft light from the top left.
  QRadialGradient shine(r.left() + s * 0.25, r.top() + s * 0.2, s * 0.7);
  shine.setColorAt(0, QColor(255, 255, 255, 60));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(shine);
  p.drawRoundedRect(r, s * 0.24, s * 0.24);

  const QPointF c = r.center();
  p.save();
  p.translate(c);
  p.rotate(-28);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 110), s * 0.035));
  p.drawEllipse(QPointF(0, 0), s * 0.40, s * 0.15);
  p.restore();

  p.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(c, s * 0.22, s * 0.22);

  // The moon sits on the orbit, to the upper right.
  const qreal a = qDegreesToRadians(-28.0);
  const QPointF local(s * 0.40 * std::cos(qDegreesToRadians(-20.0)),
                      s * 0.15 * std::sin(qDegreesToRadians(-20.0)));
  const QPointF moon(c.x() + local.x() * std::cos(a) - local.y() * std::sin(a),
                     c.y() + local.x() * std::sin(a) + local.y() * std::cos(a));
  p.setPen(QPen(Qt::white, s * 0.025));
  p.setBrush(kOrange);
  p.drawEllipse(moon, s * 0.075, s * 0.075);
}

// Mark, "OrbayRetail" and an optional tagline, centred in the image.
QImage logo(int w, int h, qreal markSize, qreal wordPx, const QString& tagline) {
  QImage img = canvas(w, h, Qt::white);
  QPainter p(&img);
  smooth(p);
  const QFont word = font(wordPx, QFont::Bold, -wordPx * 0.01);
  const QFont tag = font(wordPx * 0.30, QFont::DemiBold, wordPx * 0.09);
  const QFontMetricsF wm(word), tm(tag);
  const qreal orbayW = wm.horizontalAdvance("Orbay");
  const qreal textW = orbayW + wm.horizontalAdvance("Retail");
  const qreal gap = markSize * 0.22;
  const qreal total = markSize + gap + textW;
  const qreal x0 = (w - total) / 2;
  drawMark(p, QRectF(x0, (h - markSize) / 2, markSize, markSize));

  const qreal tx = x0 + markSize + gap;
  const qreal blockH = tagline.isEmpty() ? wm.capHeight() : wm.capHeight() + tm.height() * 1.35;
  const qreal baseline = (h - blockH) / 2 + wm.capHeight();
  p.setFont(word);
  p.setPen(kNavy);
  p.drawText(QPointF(tx, baseline), "Orbay");
  p.setPen(kPrimary);
  p.drawText(QPointF(tx + orbayW, baseline), "Retail");
  if (!tagline.isEmpty()) {
    p.setFont(tag);
    p.setPen(kSlate);
    p.drawText(QPointF(tx + wordPx * 0.04, baseline + tm.height() * 1.35), tagline);
  }
  return img;
}

// The shopping bag of the splash, centred at c, `s` tall.
void drawBag(QPainter& p, QPointF c, qreal s) {
  const qreal w = s * 0.86, h = s * 0.78;
  const QRectF body(c.x() - w / 2, c.y() - h / 2 + s * 0.12, w, h);
  // Handle behind the body.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kNavy, s * 0.07, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(c.x() - w * 0.26, body.top() - s * 0.24, w * 0.52, s * 0.5), 0, 180 * 16);

  QPainterPath bag;
  const qreal inset = w * 0.06;
  bag.moveTo(body.left() + inset, body.top());
  bag.lineTo(body.right() - inset, body.top());
  bag.lineTo(body.right(), body.bottom() - s * 0.08);
  bag.quadTo(body.right(), body.bottom(), body.right() - s * 0.08, body.bottom());
  bag.lineTo(body.left() + s * 0.08, body.bottom());
  bag.quadTo(body.left(), body.bottom(), body.left(), body.bottom() - s * 0.08);
  bag.closeSubpath();
  QLinearGradient g(body.topLeft(), body.bottomRight());
  g.setColorAt(0, kBlue);
  g.setColorAt(0.6, kPrimary);
  g.setColorAt(1, kTeal);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(bag);
  // Fold at the top.
  p.setBrush(QColor(255, 255, 255, 50));
  p.drawRect(QRectF(body.left() + inset, body.top(), w - 2 * inset, s * 0.06));
  // Handle holes.
  p.setBrush(kNavy);
  p.drawEllipse(QPointF(c.x() - w * 0.26, body.top() + s * 0.12), s * 0.035, s * 0.035);
  p.drawEllipse(QPointF(c.x() + w * 0.26, body.top() + s * 0.12), s * 0.035, s * 0.035);
  // The ring of the mark on the bag.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, s * 0.07));
  p.drawEllipse(QPointF(c.x(), body.center().y() + s * 0.06), s * 0.15, s * 0.15);
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawEllipse(QPointF(c.x() + s * 0.13, body.center().y() - s * 0.08), s * 0.05, s * 0.05);
}

// One frame of the splash at phase t (0..1).
QImage splashFrame(int size, qreal t) {
  QImage img = canvas(size, size, Qt::white);
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  const QPointF c(s / 2, s * 0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xEE, 0xF8, 0xFC));
  p.drawEllipse(c, s * 0.40, s * 0.40);
  p.setBrush(Qt::NoBrush);
  const qreal orbit = s * 0.33;
  p.setPen(QPen(QColor(0xCF, 0xEA, 0xF4), s * 0.008));
  p.drawEllipse(c, orbit, orbit);

  drawBag(p, c, s * 0.34);

  // Three moons chase each other round the orbit, each with a fading tail.
  const QColor moons[] = {kPrimary, kTeal, kOrange};
  for (int i = 0; i < 3; ++i) {
    const qreal a0 = (t + i / 3.0) * 360.0 - 90.0;
    for (int k = 6; k >= 1; --k) {
      const qreal a = qDegreesToRadians(a0 - k * 4.0);
      QColor tail = moons[i];
      tail.setAlpha(150 - k * 22);
      p.setPen(Qt::NoPen);
      p.setBrush(tail);
      p.drawEllipse(QPointF(c.x() + orbit * std::cos(a), c.y() + orbit * std::sin(a)),
                    s * (0.026 - k * 0.0025), s * (0.026 - k * 0.0025));
    }
    const qreal a = qDegreesToRadians(a0);
    const QPointF m(c.x() + orbit * std::cos(a), c.y() + orbit * std::sin(a));
    p.setPen(QPen(Qt::white, s * 0.008));
    p.setBrush(moons[i]);
    p.drawEllipse(m, s * 0.03, s * 0.03);
  }
  return img;
}

QImage roundIcon(int size, QColor top, QColor bottom) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  // A soft shadow, then the disc.
  for (int i = 6; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 6));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0 + size * 0.02), size * 0.44 + i, size * 0.44 + i);
  }
  QLinearGradient g(0, size * 0.06, 0, size * 0.94);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.44, size * 0.44);
  return img;
}

QImage touchIcon(int size) {
  QImage img = roundIcon(size, QColor(0x34, 0xD3, 0x7A), QColor(0x16, 0xA3, 0x4A));
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  const QPointF c(s / 2, s * 0.53);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, s * 0.035, Qt::SolidLine, Qt::RoundCap));
  // Ridges of a fingertip: arcs round one core, open towards the bottom,
  // the outer ones a little longer on the left.
  for (int i = 0; i < 5; ++i) {
    const qreal rx = s * (0.05 + 0.05 * i), ry = rx * 1.18;
    const int start = -25 - i * 4, span = 230 + i * 6;
    p.drawArc(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), start * 16, span * 16);
  }
  p.drawLine(QPointF(c.x(), c.y() - s * 0.01), QPointF(c.x(), c.y() + s * 0.09));
  return img;
}

QImage powerIcon(int size) {
  QImage img = roundIcon(size, QColor(0xF8, 0x71, 0x71), QColor(0xDC, 0x26, 0x26));
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  const QPointF c(s / 2, s / 2 + s * 0.02);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, s * 0.075, Qt::SolidLine, Qt::RoundCap));
  const qreal r = s * 0.2;
  p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), (90 + 35) * 16, (360 - 70) * 16);
  p.drawLine(QPointF(c.x(), c.y() - r * 1.25), QPointF(c.x(), c.y() - r * 0.15));
  return img;
}

QImage forgotIcon(int size) {
  QImage img = roundIcon(size, QColor(0xFB, 0xBF, 0x24), QColor(0xF5, 0x9E, 0x0B));
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  // A padlock with a question mark on its body.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(s * 0.36, s * 0.22, s * 0.28, s * 0.3), 0, 180 * 16);
  p.drawLine(QPointF(s * 0.36, s * 0.37), QPointF(s * 0.36, s * 0.44));
  p.drawLine(QPointF(s * 0.64, s * 0.37), QPointF(s * 0.64, s * 0.44));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(s * 0.28, s * 0.42, s * 0.44, s * 0.34), s * 0.06, s * 0.06);
  p.setPen(QColor(0xD9, 0x77, 0x06));
  p.setFont(font(s * 0.27, QFont::Black));
  p.drawText(QRectF(s * 0.28, s * 0.42, s * 0.44, s * 0.35), Qt::AlignCenter, "?");
  return img;
}

QImage successIcon(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  const QPointF c(s / 2, s / 2);
  // Halo, disc, tick, and a few sparks round it.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x22, 0xC5, 0x5E, 40));
  p.drawEllipse(c, s * 0.44, s * 0.44);
  QLinearGradient g(0, s * 0.15, 0, s * 0.85);
  g.setColorAt(0, QColor(0x4A, 0xDE, 0x80));
  g.setColorAt(1, QColor(0x16, 0xA3, 0x4A));
  p.setBrush(g);
  p.drawEllipse(c, s * 0.34, s * 0.34);
  p.setPen(QPen(Qt::white, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(s * 0.35, s * 0.51);
  tick.lineTo(s * 0.45, s * 0.61);
  tick.lineTo(s * 0.66, s * 0.40);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  const QColor sparks[] = {kPrimary, kOrange, kTeal, QColor(0xFF, 0x14, 0x93)};
  for (int i = 0; i < 8; ++i) {
    const qreal a = qDegreesToRadians(i * 45.0 + 22.5);
    const QPointF d(c.x() + s * 0.47 * std::cos(a), c.y() + s * 0.47 * std::sin(a));
    p.setPen(Qt::NoPen);
    p.setBrush(sparks[i % 4]);
    p.drawEllipse(d, s * 0.018, s * 0.018);
  }
  return img;
}

QImage noImage(int size) {
  QImage img = canvas(size, size, QColor(0xF1, 0xF5, 0xF9));
  QPainter p(&img);
  smooth(p);
  const qreal s = size;
  const QColor ink(0xB0, 0xBE, 0xCC);
  const QRectF frame(s * 0.27, s * 0.3, s * 0.46, s * 0.38);
  p.setPen(QPen(ink, s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, s * 0.04, s * 0.04);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QPointF(frame.left() + frame.width() * 0.7, frame.top() + frame.height() * 0.3), s * 0.04,
                s * 0.04);
  QPainterPath hills;
  hills.moveTo(frame.left() + s * 0.03, frame.bottom() - s * 0.03);
  hills.lineTo(frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.42);
  hills.lineTo(frame.left() + frame.width() * 0.58, frame.top() + frame.height() * 0.7);
  hills.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.56);
  hills.lineTo(frame.right() - s * 0.03, frame.bottom() - s * 0.03);
  hills.closeSubpath();
  p.drawPath(hills);
  return img;
}

// The empty-list illustration: an open carton with nothing inside.
QImage emptyBox(int w, int h) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  smooth(p);
  const qreal s = h;
  const qreal cx = w / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE2, 0xE8, 0xF0));
  p.drawEllipse(QPointF(cx, s * 0.86), s * 0.42, s * 0.05);
  const QColor front(0xC7, 0xD7, 0xE6), side(0xA9, 0xBF, 0xD4), inside(0x8F, 0xA8, 0xC0),
      flap(0xDC, 0xE6, 0xF0);
  const qreal bw = s * 0.56, top = s * 0.42, bottom = s * 0.84;
  // Inside back wall, then the front, then the open flaps.
  QPainterPath back;
  back.moveTo(cx - bw / 2, top);
  back.lineTo(cx - bw / 2 + s * 0.08, top - s * 0.08);
  back.lineTo(cx + bw / 2 + s * 0.08, top - s * 0.08);
  back.lineTo(cx + bw / 2, top);
  back.closeSubpath();
  p.setBrush(inside);
  p.drawPath(back);
  p.setBrush(front);
  p.drawRoundedRect(QRectF(cx - bw / 2, top, bw, bottom - top), s * 0.015, s * 0.015);
  QPainterPath right;
  right.moveTo(cx + bw / 2, top);
  right.lineTo(cx + bw / 2 + s * 0.08, top - s * 0.08);
  right.lineTo(cx + bw / 2 + s * 0.08, bottom - s * 0.08);
  right.lineTo(cx + bw / 2, bottom);
  right.closeSubpath();
  p.setBrush(side);
  p.drawPath(right);
  QPainterPath leftFlap;
  leftFlap.moveTo(cx - bw / 2, top);
  leftFlap.lineTo(cx - bw / 2 - s * 0.12, top + s * 0.10);
  leftFlap.lineTo(cx - bw / 2 + s * 0.06, top + s * 0.13);
  leftFlap.lineTo(cx - bw / 2 + s * 0.10, top);
  leftFlap.closeSubpath();
  p.setBrush(flap);
  p.drawPath(leftFlap);
  QPainterPath rightFlap;
  rightFlap.moveTo(cx + bw / 2 + s * 0.08, top - s * 0.08);
  rightFlap.lineTo(cx + bw / 2 + s * 0.22, top - s * 0.02);
  rightFlap.lineTo(cx + bw / 2 + s * 0.12, top + s * 0.06);
  rightFlap.lineTo(cx + bw / 2, top);
  rightFlap.closeSubpath();
  p.drawPath(rightFlap);
  // A dashed line on the front and three small "nothing here" marks above.
  p.setPen(QPen(QColor(0xF8, 0xFA, 0xFC), s * 0.012, Qt::DashLine, Qt::RoundCap));
  p.drawLine(QPointF(cx - bw * 0.3, top + s * 0.2), QPointF(cx + bw * 0.3, top + s * 0.2));
  p.setPen(QPen(kPrimary, s * 0.018, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx, top - s * 0.2), QPointF(cx, top - s * 0.3));
  p.drawLine(QPointF(cx - s * 0.13, top - s * 0.16), QPointF(cx - s * 0.19, top - s * 0.24));
  p.drawLine(QPointF(cx + s * 0.13, top - s * 0.16), QPointF(cx + s * 0.19, top - s * 0.24));
  return img;
}

// ---- the dashboard: the section bar's pictures and the home cards ----
//
// One hand for all of them: flat shapes without outlines, a lighter top on
// every filled part, white for paper and highlights, orange kept for the one
// accent that says what the picture is about. Bar pictures are drawn on a
// 100-unit grid (the glyph within 20..80) and scaled to the file; home cards
// are drawn at their own size.

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kPaper(0xF8, 0xFA, 0xFC);
const QColor kMist(0xE2, 0xE8, 0xF0);
const QColor kTile(0xEE, 0xF7, 0xFA);      // the hub's badge tint
const QColor kTileDeep(0xE0, 0xF0, 0xF7);  // its lower edge
const QColor kAmber(0xE8, 0x8E, 0x0C);     // the shaded side of orange
const QColor kSkin(0xFC, 0xD9, 0xB8);
const QColor kCarton(0xF4, 0xC9, 0x86);

QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t,
                          a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
QColor light(const QColor& c, qreal t) { return mix(c, kWhite, t); }
// Shading goes towards the navy, not black, so shadows stay in the family.
QColor deep(const QColor& c, qreal t) { return mix(c, kNavy, t); }
QColor faded(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

QPen stroke(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPainterPath rounded(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QPainterPath disc(QPointF c, qreal r) {
  QPainterPath path;
  path.addEllipse(c, r, r);
  return path;
}

QPainterPath rotated(const QPainterPath& path, QPointF about, qreal degrees) {
  QTransform t;
  t.translate(about.x(), about.y());
  t.rotate(degrees);
  t.translate(-about.x(), -about.y());
  return t.map(path);
}

// A filled part with its lighter top.
QBrush body(const QRectF& r, const QColor& c, qreal lift = 0.18) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, light(c, lift));
  g.setColorAt(1, c);
  return g;
}

void fill(QPainter& p, const QPainterPath& path, const QBrush& b) { p.fillPath(path, b); }

// Fills a part with a rim in the colour behind it, so overlapping parts
// stay apart.
void cutOut(QPainter& p, const QPainterPath& path, const QBrush& b, const QColor& behind, qreal rim) {
  p.strokePath(path, stroke(behind, rim * 2));
  p.fillPath(path, b);
}

// A soft flat shadow: the shape again, lower and faint.
void shadowOf(QPainter& p, const QPainterPath& path, qreal drop, qreal alpha = 0.10) {
  p.fillPath(path.translated(0, drop), faded(kNavy, alpha));
}

void line(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal w) {
  p.setPen(stroke(c, w));
  p.drawLine(a, b);
  p.setPen(Qt::NoPen);
}

// A stroked arrow from `from` to `to` with an open head.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal w) {
  const QLineF shaft(from, to);
  const qreal head = w * 2.1;
  QPainterPath path;
  path.moveTo(from);
  path.lineTo(to);
  for (qreal turn : {150.0, -150.0}) {
    QLineF wing = QLineF::fromPolar(head, shaft.angle() + turn);
    wing.translate(to);
    path.moveTo(to);
    path.lineTo(wing.p2());
  }
  p.strokePath(path, stroke(c, w));
}

// A four-pointed spark with pinched sides.
void sparkle(QPainter& p, QPointF c, qreal r, const QColor& col) {
  const qreal k = r * 0.16;
  QPainterPath s;
  s.moveTo(c.x(), c.y() - r);
  s.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
  s.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
  s.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
  s.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
  p.fillPath(s, col);
}

// Paper with a saw-toothed edge at the bottom (or the top).
QPainterPath receiptPath(const QRectF& r, int teeth, bool tornTop = false) {
  const qreal rad = r.width() * 0.07;
  const qreal tw = r.width() / teeth, th = tw * 0.55;
  QPainterPath path;
  path.moveTo(r.left(), r.top() + rad);
  path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
  path.lineTo(r.right() - rad, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
  path.lineTo(r.right(), r.bottom());
  for (int i = 0; i < teeth; ++i) {
    path.lineTo(r.right() - (i + 0.5) * tw, r.bottom() - th);
    path.lineTo(r.right() - (i + 1) * tw, r.bottom());
  }
  path.closeSubpath();
  if (!tornTop) return path;
  QTransform flip;
  flip.translate(0, r.top() + r.bottom());
  flip.scale(1, -1);
  return flip.map(path);
}

// A sheet with its top right corner folded over.
void sheet(QPainter& p, const QRectF& r, qreal fold, const QColor& paper, const QColor& flap) {
  const qreal rad = fold * 0.45;
  QPainterPath path;
  path.moveTo(r.left() + rad, r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom() - rad);
  path.quadTo(r.right(), r.bottom(), r.right() - rad, r.bottom());
  path.lineTo(r.left() + rad, r.bottom());
  path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - rad);
  path.lineTo(r.left(), r.top() + rad);
  path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
  p.fillPath(path, paper);
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold * 0.8);
  corner.quadTo(r.right() - fold, r.top() + fold, r.right() - fold * 0.8, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  corner.closeSubpath();
  p.fillPath(corner, flap);
}

QPainterPath gearPath(QPointF c, qreal R, int teeth, qreal hole, qreal turn = 0) {
  QPainterPath gear = disc(c, R * 0.80);
  const qreal tw = R * 2.0 * std::numbers::pi / teeth * 0.48;
  for (int i = 0; i < teeth; ++i) {
    QPainterPath tooth = rounded(QRectF(-tw / 2, -R, tw, R * 0.4), tw * 0.22);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(turn + i * 360.0 / teeth);
    gear = gear.united(t.map(tooth));
  }
  return gear.subtracted(disc(c, hole));
}

// Shoulders `s` wide under a head centred at `head`, cut flat at the chest.
QPainterPath personBody(QPointF head, qreal s) {
  const QRectF shoulders(head.x() - s * 0.5, head.y() + s * 0.34, s, s * 1.4);
  QPainterPath torso = rounded(shoulders, s * 0.46);
  return torso.intersected(rounded(QRectF(shoulders.left(), shoulders.top(), s, s * 0.62), s * 0.08));
}

QPainterPath personSilhouette(QPointF head, qreal s) {
  return personBody(head, s).united(disc(head, s * 0.25));
}

// The illustrated person: the pictogram's shapes plus a neck and hair.
void person(QPainter& p, QPointF head, qreal s, const QColor& shirt, const QColor& face,
            bool longHair = false) {
  const qreal r = s * 0.25;
  const QColor hairColour = deep(kSlate, 0.45);
  if (longHair)
    fill(p, rounded(QRectF(head.x() - r * 1.14, head.y() - r * 1.04, r * 2.28, r * 2.2), r), hairColour);
  fill(p, rounded(QRectF(head.x() - s * 0.09, head.y(), s * 0.18, s * 0.42), s * 0.05),
       mix(face, kAmber, 0.18));
  const QPainterPath torso = personBody(head, s);
  fill(p, torso, body(torso.boundingRect(), shirt));
  fill(p, disc(head, r), body(QRectF(head.x(), head.y() - r, 1, 2 * r), face, 0.25));
  // Hair swept to one side: its lower edge rises from the left ear.
  QPainterPath cap;
  cap.moveTo(head.x() - r * 1.3, head.y() - r * 0.05);
  cap.quadTo(head.x() - r * 0.2, head.y() - r * 0.95, head.x() + r * 1.3, head.y() - r * 0.3);
  cap.lineTo(head.x() + r * 1.3, head.y() - r * 1.3);
  cap.lineTo(head.x() - r * 1.3, head.y() - r * 1.3);
  cap.closeSubpath();
  fill(p, disc(QPointF(head.x(), head.y() - r * 0.04), r * 1.05).intersected(cap), hairColour);
}

void coin(QPainter& p, QPointF c, qreal r) {
  fill(p, disc(c, r), body(QRectF(c.x(), c.y() - r, 1, 2 * r), kOrange, 0.25));
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(faded(kAmber, 0.75), r * 0.12));
  p.drawEllipse(c, r * 0.66, r * 0.66);
  p.setPen(Qt::NoPen);
  sparkle(p, QPointF(c.x() - r * 0.34, c.y() - r * 0.36), r * 0.2, faded(kWhite, 0.85));
}

// Coins lying flat, stacked from `base` upwards.
void coinStack(QPainter& p, QPointF base, qreal rx, int count) {
  const qreal ry = rx * 0.34, edge = rx * 0.3;
  for (int i = 0; i < count; ++i) {
    const qreal y = base.y() - i * edge;
    QPainterPath side;
    side.addRect(QRectF(base.x() - rx, y - edge, 2 * rx, edge));
    side.addEllipse(QPointF(base.x(), y), rx, ry);
    side = side.simplified();
    p.fillPath(side, kAmber);
    QPainterPath top;
    top.addEllipse(QPointF(base.x(), y - edge), rx, ry);
    p.fillPath(top, kOrange);
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(faded(kAmber, 0.7), rx * 0.07));
    p.drawEllipse(QPointF(base.x(), y - edge), rx * 0.64, ry * 0.64);
    p.setPen(Qt::NoPen);
  }
}

// A carton: lid band, tape down the middle, a label in the corner.
void carton(QPainter& p, const QRectF& r, const QColor& c, bool label = true) {
  const qreal rad = std::min(r.width(), r.height()) * 0.1;
  const QPainterPath box = rounded(r, rad);
  fill(p, box, body(r, c, 0.12));
  p.save();
  p.setClipPath(box);
  p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.24), deep(c, 0.12));
  p.restore();
  const qreal tape = r.width() * 0.18;
  fill(p, rounded(QRectF(r.center().x() - tape / 2, r.top(), tape, r.height() * 0.42), rad * 0.4),
       faded(kWhite, 0.55));
  if (label)
    fill(p,
         rounded(QRectF(r.right() - r.width() * 0.36, r.bottom() - r.height() * 0.3, r.width() * 0.24,
                        r.height() * 0.16),
                 rad * 0.4),
         faded(kWhite, 0.8));
}

// A cash register in `r`: customer display, keyed body, drawer, and a
// receipt coming out of the top when asked.
void till(QPainter& p, const QRectF& r, const QColor& c, bool receipt, const QColor& behind) {
  const qreal w = r.width(), h = r.height(), x = r.x(), y = r.y();
  if (receipt) {
    const QRectF paper(x + 0.13 * w, y + 0.04 * h, 0.28 * w, 0.40 * h);
    const QPainterPath slip = receiptPath(paper, 4, true);
    p.fillPath(slip, kWhite);
    p.strokePath(slip, stroke(kMist, std::max<qreal>(1, w * 0.012)));
    for (int i = 0; i < 3; ++i)
      line(p, QPointF(paper.left() + w * 0.05, paper.top() + h * (0.12 + 0.07 * i)),
           QPointF(paper.right() - w * (i == 1 ? 0.1 : 0.05), paper.top() + h * (0.12 + 0.07 * i)), kMist,
           w * 0.03);
  }
  const QRectF screen(x + 0.50 * w, y + 0.02 * h, 0.42 * w, 0.24 * h);
  fill(p, rounded(QRectF(x + 0.66 * w, y + 0.2 * h, 0.1 * w, 0.18 * h), 0), deep(c, 0.5));
  fill(p, rounded(screen, w * 0.06), deep(c, 0.45));
  const QRectF glass = screen.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04);
  fill(p, rounded(glass, w * 0.03), body(glass, light(kTeal, 0.35), 0.4));
  line(p, QPointF(glass.left() + glass.width() * 0.2, glass.center().y()),
       QPointF(glass.right() - glass.width() * 0.2, glass.center().y()), faded(kWhite, 0.9), w * 0.035);

  const QRectF top(x + 0.03 * w, y + 0.35 * h, 0.94 * w, 0.43 * h);
  const QPainterPath case_ = rounded(top, w * 0.08);
  if (behind.alpha() > 0) p.strokePath(case_, stroke(behind, w * 0.05));
  fill(p, case_, body(top, c, 0.2));
  const qreal kw = 0.12 * w, kh = 0.085 * h, gx = 0.045 * w, gy = 0.05 * h;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      fill(p,
           rounded(QRectF(x + 0.12 * w + col * (kw + gx), y + 0.43 * h + row * (kh + gy), kw, kh), w * 0.025),
           faded(kWhite, 0.85));
  fill(p, rounded(QRectF(x + 0.67 * w, y + 0.43 * h, 0.2 * w, 2 * kh + gy), w * 0.035), kOrange);
  fill(p, rounded(QRectF(x + 0.67 * w, y + 0.43 * h + 2 * (kh + gy), 0.2 * w, kh), w * 0.025),
       faded(kWhite, 0.85));

  const QRectF drawer(x, y + 0.8 * h, w, 0.2 * h);
  fill(p, rounded(drawer, w * 0.06), body(drawer, deep(c, 0.3), 0.1));
  line(p, QPointF(x + 0.4 * w, drawer.center().y()), QPointF(x + 0.6 * w, drawer.center().y()),
       faded(kWhite, 0.6), w * 0.04);
}

// Square QR with the three finder marks; the rest from a fixed seed so the
// picture never changes between runs.
void qrCode(QPainter& p, const QRectF& r, const QColor& ink, int modules = 11) {
  const qreal m = r.width() / modules;
  quint32 seed = 0x2545F491u;
  auto finder = [&](int c0, int r0) {
    const QRectF f(r.left() + c0 * m, r.top() + r0 * m, 3 * m, 3 * m);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, m * 0.72, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(rounded(f.adjusted(m * 0.36, m * 0.36, -m * 0.36, -m * 0.36), m * 0.5));
    p.setPen(Qt::NoPen);
    fill(p, rounded(f.adjusted(m * 1.05, m * 1.05, -m * 1.05, -m * 1.05), m * 0.22), ink);
  };
  auto inFinder = [&](int c, int rr) {
    return (c < 4 && rr < 4) || (c >= modules - 4 && rr < 4) || (c < 4 && rr >= modules - 4);
  };
  for (int rr = 0; rr < modules; ++rr)
    for (int c = 0; c < modules; ++c) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      if (inFinder(c, rr) || (seed % 100) < 48) continue;
      fill(p,
           rounded(QRectF(r.left() + c * m + m * 0.08, r.top() + rr * m + m * 0.08, m * 0.84, m * 0.84),
                   m * 0.2),
           ink);
    }
  finder(0, 0);
  finder(modules - 3, 0);
  finder(0, modules - 3);
}

QPainterPath cloudPath(const QRectF& r) {
  const qreal w = r.width(), h = r.height();
  QPainterPath cloud = rounded(QRectF(r.left(), r.top() + 0.45 * h, w, 0.55 * h), 0.275 * h);
  cloud = cloud.united(disc(QPointF(r.left() + 0.6 * w, r.top() + 0.42 * h), 0.40 * h));
  cloud = cloud.united(disc(QPointF(r.left() + 0.3 * w, r.top() + 0.6 * h), 0.3 * h));
  return cloud;
}

QPainterPath speakerPath(qreal x, qreal y, qreal s) {
  QPainterPath path;
  path.moveTo(x, y + 0.34 * s);
  path.lineTo(x + 0.26 * s, y + 0.34 * s);
  path.lineTo(x + 0.56 * s, y + 0.08 * s);
  path.lineTo(x + 0.56 * s, y + 0.92 * s);
  path.lineTo(x + 0.26 * s, y + 0.66 * s);
  path.lineTo(x, y + 0.66 * s);
  path.closeSubpath();
  return path;
}

// ---- bar pictures ----

// The light tile of the bar on white, then the glyph on the 100 grid.
template <typename Draw>
QImage barPicture(Draw draw, bool tile = true) {
  QImage img = canvas(120, 120, tile ? kWhite : QColor(Qt::transparent));
  QPainter p(&img);
  smooth(p);
  p.setPen(Qt::NoPen);
  if (tile) {
    const QRectF r(0, 0, 120, 120);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kTile);
    g.setColorAt(1, kTileDeep);
    p.fillPath(rounded(r, 24), g);
  }
  p.scale(1.2, 1.2);
  draw(p);
  return img;
}

void glyphCatalogue(QPainter& p) {
  const QColor colours[4] = {kBlue, kTeal, kPrimary, kOrange};
  for (int i = 0; i < 4; ++i) {
    const QRectF box(21 + (i % 2) * 31, 21 + (i / 2) * 31, 27, 27);
    carton(p, box, colours[i], false);
  }
}

void glyphPosSettings(QPainter& p) {
  till(p, QRectF(18, 20, 54, 54), kBlue, true, QColor(Qt::transparent));
  const QPointF c(67, 67);
  const QPainterPath gear = gearPath(c, 16, 8, 5.5, 11);
  p.strokePath(gear, stroke(kTile, 7));
  fill(p, gear, body(gear.boundingRect(), kOrange, 0.2));
}

void glyphAccounts(QPainter& p) {
  const QPainterPath page = rotated(rounded(QRectF(20, 22, 36, 50), 5), QPointF(38, 47), -9);
  shadowOf(p, page, 2);
  p.fillPath(page, kWhite);
  p.save();
  p.translate(38, 47);
  p.rotate(-9);
  p.translate(-38, -47);
  line(p, QPointF(26, 31), QPointF(42, 31), kPrimary, 3.5);
  for (int i = 0; i < 4; ++i) line(p, QPointF(26, 40 + i * 7.5), QPointF(48, 40 + i * 7.5), kMist, 3);
  p.restore();

  const QRectF calc(44, 26, 36, 54);
  const QPainterPath shell = rounded(calc, 7);
  cutOut(p, shell, body(calc, kNavy, 0.22), kTile, 2.5);
  fill(p, rounded(QRectF(49, 31, 26, 12), 3), body(QRectF(49, 31, 26, 12), light(kTeal, 0.3), 0.4));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      fill(p, rounded(QRectF(49 + col * 9.5, 48 + row * 9.5, 7, 7), 1.8),
           row == 2 && col == 2 ? kOrange : faded(kWhite, 0.85));
}

void glyphReports(QPainter& p) {
  const QRectF r(25, 18, 50, 64);
  shadowOf(p, rounded(r, 6), 2.5, 0.08);
  sheet(p, r, 13, kWhite, kMist);
  line(p, QPointF(32, 29), QPointF(52, 29), faded(kSlate, 0.45), 3.5);
  const QColor bars[3] = {kPrimary, kBlue, kOrange};
  const qreal heights[3] = {14, 22, 32};
  for (int i = 0; i < 3; ++i) {
    const QRectF bar(33 + i * 12, 72 - heights[i], 8, heights[i]);
    fill(p, rounded(bar, 2), body(bar, bars[i], 0.2));
  }
  line(p, QPointF(31, 74), QPointF(69, 74), kMist, 2.5);
}

void glyphTill(QPainter& p) { till(p, QRectF(19, 19, 62, 62), kBlue, true, QColor(Qt::transparent)); }

void glyphPeople(QPainter& p) {
  const QPointF backHead(37, 35), frontHead(59, 42);
  const QPainterPath back = personBody(backHead, 30).united(disc(backHead, 30 * 0.25));
  fill(p, back, body(back.boundingRect(), kTeal, 0.2));
  const QPainterPath front = personBody(frontHead, 38).united(disc(frontHead, 38 * 0.25));
  cutOut(p, front, body(front.boundingRect(), kBlue, 0.2), kTile, 2.5);
}

void glyphAiTools(QPainter& p) {
  QPainterPath back = rounded(QRectF(19, 24, 38, 28), 7);
  QPainterPath tail;
  tail.moveTo(25, 48);
  tail.lineTo(23, 60);
  tail.lineTo(35, 50);
  tail.closeSubpath();
  back = back.united(tail);
  fill(p, back, body(back.boundingRect(), kTeal, 0.2));
  line(p, QPointF(27, 34), QPointF(46, 34), faded(kWhite, 0.9), 3.5);
  line(p, QPointF(27, 42), QPointF(38, 42), faded(kWhite, 0.9), 3.5);

  QPainterPath front = rounded(QRectF(37, 40, 42, 30), 7);
  QPainterPath tail2;
  tail2.moveTo(66, 66);
  tail2.lineTo(74, 79);
  tail2.lineTo(74, 66);
  tail2.closeSubpath();
  front = front.united(tail2);
  cutOut(p, front, body(front.boundingRect(), kBlue, 0.2), kTile, 2.5);
  line(p, QPointF(46, 51), QPointF(70, 51), faded(kWhite, 0.9), 3.5);
  line(p, QPointF(46, 59), QPointF(61, 59), faded(kWhite, 0.9), 3.5);

  sparkle(p, QPointF(68, 24), 10, kOrange);
  sparkle(p, QPointF(81, 36), 5, kOrange);
}

void glyphQr(QPainter& p) {
  const QRectF card(24, 24, 52, 52);
  shadowOf(p, rounded(card, 8), 2, 0.08);
  fill(p, rounded(card, 8), kWhite);
  qrCode(p, card.adjusted(7, 7, -7, -7), kNavy);
  // Scanner corners round the card.
  const qreal a = 16, b = 84, len = 9;
  QPainterPath corners;
  for (int i = 0; i < 4; ++i) {
    const qreal x = i % 2 ? b : a, y = i / 2 ? b : a;
    const qreal dx = i % 2 ? -len : len, dy = i / 2 ? -len : len;
    corners.moveTo(x, y + dy);
    corners.lineTo(x, y);
    corners.lineTo(x + dx, y);
  }
  p.strokePath(corners, stroke(kPrimary, 4));
}

void glyphBackup(QPainter& p) {
  const QPainterPath cloud = cloudPath(QRectF(17, 24, 66, 48));
  fill(p, cloud, body(cloud.boundingRect(), kPrimary, 0.3));
  arrow(p, QPointF(42, 65), QPointF(42, 45), kWhite, 5);
  arrow(p, QPointF(58, 45), QPointF(58, 65), kWhite, 5);
}

void glyphLanguage(QPainter& p) {
  const QPointF c(45, 46);
  const qreal r = 26;
  fill(p, disc(c, r), body(QRectF(c.x(), c.y() - r, 1, 2 * r), kBlue, 0.3));
  p.save();
  p.setClipPath(disc(c, r - 0.5));
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(faded(kWhite, 0.75), 2.8));
  p.drawEllipse(c, r * 0.42, r);
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x() - r, c.y() - r * 0.5), QPointF(c.x() + r, c.y() - r * 0.5));
  p.drawLine(QPointF(c.x() - r, c.y() + r * 0.5), QPointF(c.x() + r, c.y() + r * 0.5));
  p.restore();
  p.setPen(Qt::NoPen);
  const QPointF b(67, 66);
  const QPainterPath badge = rounded(QRectF(b.x() - 14, b.y() - 14, 28, 28), 8);
  cutOut(p, badge, body(badge.boundingRect(), kOrange, 0.2), kTile, 3);
  p.setPen(kWhite);
  p.setFont(font(21, QFont::Black));
  p.drawText(badge.boundingRect().adjusted(0, 1, 0, 1), Qt::AlignCenter, "A");
  p.setPen(Qt::NoPen);
}

void glyphSpeaker(QPainter& p, bool muted) {
  const QColor ink = muted ? kSlate : kNavy;
  const QPainterPath cone = speakerPath(16, 20, 60);
  p.strokePath(cone, stroke(ink, 6));
  fill(p, cone, ink);
  if (muted) {
    line(p, QPointF(62, 40), QPointF(80, 60), kOrange, 6);
    line(p, QPointF(80, 40), QPointF(62, 60), kOrange, 6);
    return;
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(kPrimary, 6));
  for (qreal r : {12.0, 24.0}) p.drawArc(QRectF(54 - r, 50 - r, 2 * r, 2 * r), -48 * 16, 96 * 16);
  p.setPen(Qt::NoPen);
}

// An open door: frame, the light beyond, the leaf swung towards us.
void door(QPainter& p, const QRectF& frame, const QColor& leaf, qreal rim, const QColor& behind) {
  const QPainterPath opening = rounded(frame, rim * 0.8);
  fill(p, opening, body(frame, light(kPrimary, 0.55), -0.3));
  p.strokePath(opening, stroke(kNavy, rim));
  const qreal w = frame.width();
  QPainterPath door;
  door.moveTo(frame.left(), frame.top());
  door.lineTo(frame.left() + w * 0.5, frame.top() + frame.height() * 0.1);
  door.lineTo(frame.left() + w * 0.5, frame.bottom() + frame.height() * 0.04);
  door.lineTo(frame.left(), frame.bottom());
  door.closeSubpath();
  if (behind.alpha() > 0) p.strokePath(door, stroke(behind, rim * 0.6));
  p.strokePath(door, stroke(leaf, rim * 0.6));
  fill(p, door, body(door.boundingRect(), leaf, 0.2));
  // Two panels, in the leaf's perspective.
  const auto at = [&](qreal u, qreal v) {
    const qreal x = frame.left() + w * 0.5 * u;
    const qreal top = frame.top() + frame.height() * 0.1 * u;
    const qreal bottom = frame.bottom() + frame.height() * 0.04 * u;
    return QPointF(x, top + (bottom - top) * v);
  };
  for (const auto& [v0, v1] : {std::pair{0.08, 0.40}, std::pair{0.58, 0.92}}) {
    QPainterPath panel;
    panel.moveTo(at(0.24, v0));
    panel.lineTo(at(0.76, v0));
    panel.lineTo(at(0.76, v1));
    panel.lineTo(at(0.24, v1));
    panel.closeSubpath();
    fill(p, panel, faded(kWhite, 0.16));
  }
  fill(p, disc(QPointF(frame.left() + w * 0.38, frame.center().y() + frame.height() * 0.04), rim * 0.55),
       kOrange);
}

void glyphLogout(QPainter& p) {
  door(p, QRectF(23, 20, 34, 60), kBlue, 4.5, kTile);
  const QPainterPath path = [] {
    QPainterPath a;
    a.moveTo(48, 50);
    a.lineTo(80, 50);
    return a;
  }();
  p.strokePath(path, stroke(kTile, 12));
  arrow(p, QPointF(48, 50), QPointF(80, 50), kOrange, 5.5);
}

// ---- home cards ----

// A soft gradient tile in one hue with two faint circles and a ground
// shadow, or only the ground shadow on a transparent card.
template <typename Draw>
QImage homeCard(qreal hue, qreal sat, Draw draw, bool transparent = false) {
  const int w = 480, h = 260;
  QImage img = canvas(w, h, transparent ? QColor(Qt::transparent) : kWhite);
  QPainter p(&img);
  smooth(p);
  p.setPen(Qt::NoPen);
  const QColor ground =
      transparent ? faded(kNavy, 0.10) : QColor::fromHsvF(hue / 360, std::min(1.0, sat * 2.4), 0.5, 0.16);
  if (!transparent) {
    const QPainterPath tile = rounded(QRectF(0, 0, w, h), 26);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsvF(hue / 360, sat * 0.45, 1.0));
    g.setColorAt(1, QColor::fromHsvF(hue / 360, sat, 0.97));
    p.fillPath(tile, g);
    p.save();
    p.setClipPath(tile);
    p.fillPath(disc(QPointF(w - 70, 40), 120), faded(kWhite, 0.32));
    p.fillPath(disc(QPointF(46, h - 20), 78), faded(kWhite, 0.28));
    const QColor dot = QColor::fromHsvF(hue / 360, std::min(1.0, sat * 2.2), 0.85, 0.35);
    p.fillPath(disc(QPointF(58, 54), 5), dot);
    p.fillPath(disc(QPointF(w - 40, h - 60), 6), dot);
    sparkle(p, QPointF(92, 86), 8, faded(kWhite, 0.9));
    p.restore();
  }
  p.save();
  p.translate(w / 2.0, 222);
  p.scale(1, 0.075);
  p.fillPath(disc(QPointF(0, 0), 160), ground);
  p.restore();
  draw(p);
  return img;
}

void cardPos(QPainter& p) {
  // A payment card leaning on the till, coins on the right.
  const QPainterPath card = rotated(rounded(QRectF(72, 138, 92, 58), 9), QPointF(118, 167), -14);
  fill(p, card, body(card.boundingRect(), kNavy, 0.25));
  p.save();
  p.translate(118, 167);
  p.rotate(-14);
  fill(p, rounded(QRectF(-34, -14, 16, 12), 3), kOrange);
  line(p, QPointF(-34, 12), QPointF(0, 12), faded(kWhite, 0.6), 5);
  p.restore();
  till(p, QRectF(150, 44, 190, 174), kPrimary, true, QColor(Qt::transparent));
  coinStack(p, QPointF(384, 214), 30, 4);
  sparkle(p, QPointF(388, 112), 14, kOrange);
  sparkle(p, QPointF(412, 142), 7, kWhite);
}

void cardMenu(QPainter& p) {
  // Cloche on a plate at the left.
  const QPointF plate(100, 214);
  fill(p, rounded(QRectF(plate.x() - 62, plate.y() - 4, 124, 12), 6), body(QRectF(0, 196, 1, 12), kMist));
  QPainterPath dome;
  dome.moveTo(plate.x() - 52, plate.y() - 4);
  dome.cubicTo(plate.x() - 52, plate.y() - 72, plate.x() + 52, plate.y() - 72, plate.x() + 52, plate.y() - 4);
  dome.closeSubpath();
  fill(p, dome, body(dome.boundingRect(), kSlate, 0.45));
  fill(p, rounded(QRectF(plate.x() - 30, plate.y() - 52, 18, 30), 9), faded(kWhite, 0.35));
  fill(p, disc(QPointF(plate.x(), plate.y() - 62), 8), kSlate);

  // The menu card.
  const QRectF menu(180, 34, 130, 182);
  shadowOf(p, rounded(menu, 14), 6);
  fill(p, rounded(menu, 14), kWhite);
  p.save();
  p.setClipPath(rounded(menu, 14));
  p.fillRect(QRectF(menu.left(), menu.top(), menu.width(), 40), body(QRectF(0, 34, 1, 40), kOrange, 0.15));
  p.restore();
  line(p, QPointF(216, 54), QPointF(274, 54), faded(kWhite, 0.9), 8);
  const QColor dishes[4] = {kTeal, kOrange, kPrimary, kBlue};
  for (int i = 0; i < 4; ++i) {
    const qreal y = 96 + i * 32;
    fill(p, disc(QPointF(204, y), 11), light(dishes[i], 0.55));
    fill(p, disc(QPointF(204, y), 6), dishes[i]);
    line(p, QPointF(224, y - 4), QPointF(264, y - 4), kMist, 6);
    line(p, QPointF(224, y + 6), QPointF(248, y + 6), kMist, 4);
    fill(p, rounded(QRectF(272, y - 8, 24, 14), 7), light(kOrange, 0.6));
  }

  // A price tag on a string.
  p.save();
  p.translate(372, 118);
  p.rotate(18);
  QPainterPath tag;
  tag.moveTo(-34, -22);
  tag.lineTo(26, -22);
  tag.quadTo(34, -22, 34, -14);
  tag.lineTo(34, 14);
  tag.quadTo(34, 22, 26, 22);
  tag.lineTo(-34, 22);
  tag.lineTo(-54, 0);
  tag.closeSubpath();
  tag = tag.subtracted(disc(QPointF(-36, 0), 6));
  shadowOf(p, tag, 5);
  fill(p, tag, body(tag.boundingRect(), kTeal, 0.2));
  line(p, QPointF(-16, -6), QPointF(20, -6), faded(kWhite, 0.9), 6);
  line(p, QPointF(-16, 8), QPointF(6, 8), faded(kWhite, 0.7), 6);
  p.restore();
  sparkle(p, QPointF(404, 58), 12, kOrange);
}

void cardPurchase(QPainter& p) {
  // Motion lines behind.
  for (int i = 0; i < 3; ++i)
    line(p, QPointF(36 + i * 10, 116 + i * 26), QPointF(72 + i * 10, 116 + i * 26), faded(kWhite, 0.95), 7);
  // Bed and cartons.
  carton(p, QRectF(104, 114, 72, 66), kCarton);
  carton(p, QRectF(182, 130, 58, 50), deep(kCarton, 0.08));
  carton(p, QRectF(246, 104, 66, 76), kCarton);
  carton(p, QRectF(120, 66, 54, 46), deep(kCarton, 0.05));
  fill(p, rounded(QRectF(92, 180, 232, 16), 5), body(QRectF(0, 180, 1, 16), deep(kSlate, 0.3)));
  // Cab.
  QPainterPath cab = rounded(QRectF(318, 104, 72, 92), 14).united(rounded(QRectF(318, 144, 96, 52), 12));
  fill(p, cab, body(cab.boundingRect(), kBlue, 0.25));
  QPainterPath window;
  window.moveTo(334, 116);
  window.lineTo(368, 116);
  window.quadTo(376, 116, 379, 124);
  window.lineTo(386, 144);
  window.lineTo(334, 144);
  window.closeSubpath();
  p.strokePath(window, stroke(light(kPrimary, 0.55), 4));
  fill(p, window, light(kPrimary, 0.55));
  fill(p, rounded(QRectF(404, 156, 10, 12), 4), kOrange);
  line(p, QPointF(336, 160), QPointF(352, 160), faded(kWhite, 0.55), 5);
  // Wheels.
  for (qreal x : {142.0, 268.0, 370.0}) {
    fill(p, disc(QPointF(x, 198), 21), kNavy);
    fill(p, disc(QPointF(x, 198), 9), kMist);
  }
}

void cardInventory(QPainter& p) {
  const QColor frame = deep(kSlate, 0.25);
  // Shelves, their boxes, then the uprights in front of the shelf ends.
  const qreal shelves[3] = {94, 154, 212};
  for (qreal y : shelves) fill(p, rounded(QRectF(122, y, 236, 10), 3), body(QRectF(0, y, 1, 10), frame, 0.3));
  carton(p, QRectF(140, 52, 56, 42), kTeal);
  carton(p, QRectF(202, 62, 44, 32), kCarton);
  carton(p, QRectF(254, 46, 60, 48), kBlue);
  carton(p, QRectF(138, 118, 46, 36), kCarton);
  carton(p, QRectF(190, 104, 64, 50), kPrimary);
  carton(p, QRectF(262, 120, 40, 34), kOrange);
  carton(p, QRectF(308, 112, 36, 42), kCarton);
  carton(p, QRectF(146, 164, 70, 48), kCarton);
  carton(p, QRectF(224, 176, 44, 36), kTeal);
  carton(p, QRectF(276, 168, 58, 44), kBlue);
  for (qreal x : {112.0, 358.0})
    fill(p, rounded(QRectF(x, 34, 12, 188), 4), body(QRectF(0, 34, 1, 188), frame, 0.3));
  // A box on the floor and a clipboard tick beside.
  carton(p, QRectF(378, 174, 52, 44), deep(kCarton, 0.06));
  const QPointF b(76, 160);
  fill(p, disc(b, 26), body(QRectF(0, 134, 1, 52), kTeal, 0.25));
  QPainterPath tick;
  tick.moveTo(b.x() - 11, b.y() + 1);
  tick.lineTo(b.x() - 3, b.y() + 9);
  tick.lineTo(b.x() + 12, b.y() - 8);
  p.strokePath(tick, stroke(kWhite, 6));
}

void frameWithScene(QPainter& p, const QRectF& r, qreal radius) {
  shadowOf(p, rounded(r, radius), 6);
  fill(p, rounded(r, radius), kWhite);
  const QRectF in = r.adjusted(11, 11, -11, -11);
  const QPainterPath inner = rounded(in, radius * 0.5);
  fill(p, inner, body(in, light(kPrimary, 0.25), 0.6));
  p.save();
  p.setClipPath(inner);
  p.fillPath(disc(QPointF(in.right() - in.width() * 0.26, in.top() + in.height() * 0.3), in.height() * 0.14),
             kOrange);
  QPainterPath far;
  far.moveTo(in.left(), in.bottom());
  far.lineTo(in.left() + in.width() * 0.58, in.top() + in.height() * 0.4);
  far.lineTo(in.right() + 10, in.bottom());
  far.closeSubpath();
  p.fillPath(far, body(far.boundingRect(), kTeal, 0.15));
  QPainterPath nearHill;
  nearHill.moveTo(in.left() - 10, in.bottom());
  nearHill.lineTo(in.left() + in.width() * 0.3, in.top() + in.height() * 0.52);
  nearHill.lineTo(in.left() + in.width() * 0.7, in.bottom());
  nearHill.closeSubpath();
  p.fillPath(nearHill, body(nearHill.boundingRect(), kBlue, 0.15));
  p.restore();
}

void cardAiImage(QPainter& p) {
  p.save();
  p.translate(290, 116);
  p.rotate(9);
  frameWithScene(p, QRectF(-70, -56, 140, 108), 12);
  p.restore();
  p.save();
  p.translate(218, 134);
  p.rotate(-6);
  frameWithScene(p, QRectF(-86, -66, 172, 132), 14);
  p.restore();
  // A wand with sparks off its tip.
  line(p, QPointF(330, 212), QPointF(376, 160), kNavy, 11);
  line(p, QPointF(368, 169), QPointF(378, 158), kWhite, 11);
  sparkle(p, QPointF(396, 128), 22, kOrange);
  sparkle(p, QPointF(424, 168), 10, kPrimary);
  sparkle(p, QPointF(362, 64), 12, kWhite);
  sparkle(p, QPointF(116, 62), 11, kOrange);
}

void bill(QPainter& p, QPointF c, qreal degrees, const QColor& col) {
  p.save();
  p.translate(c);
  p.rotate(degrees);
  const QRectF r(-78, -40, 156, 80);
  shadowOf(p, rounded(r, 8), 4, 0.08);
  fill(p, rounded(r, 8), body(r, col, 0.15));
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(faded(kWhite, 0.55), 3));
  p.drawRoundedRect(r.adjusted(8, 8, -8, -8), 4, 4);
  p.setPen(Qt::NoPen);
  fill(p, disc(QPointF(0, 0), 17), faded(kWhite, 0.5));
  fill(p, disc(QPointF(-50, 0), 5), faded(kWhite, 0.5));
  fill(p, disc(QPointF(50, 0), 5), faded(kWhite, 0.5));
  p.restore();
}

void cardExpense(QPainter& p) {
  bill(p, QPointF(236, 96), -10, kTeal);
  bill(p, QPointF(256, 104), 5, deep(kTeal, 0.12));
  const QRectF wallet(148, 100, 196, 118);
  fill(p, rounded(wallet, 20), body(wallet, kNavy, 0.28));
  fill(p, rounded(QRectF(148, 100, 196, 22), 11), faded(kWhite, 0.1));
  line(p, QPointF(170, 132), QPointF(250, 132), faded(kWhite, 0.18), 4);
  const QRectF strap(290, 136, 76, 50);
  fill(p, rounded(strap, 16), body(strap, kBlue, 0.2));
  fill(p, disc(QPointF(342, 161), 9), kOrange);
  fill(p, disc(QPointF(342, 161), 4), kAmber);
  coinStack(p, QPointF(98, 212), 28, 3);
  coin(p, QPointF(404, 188), 26);
}

void cardReceiptCoins(QPainter& p) {
  const QRectF r(168, 30, 138, 186);
  const QPainterPath paper = receiptPath(r, 8);
  shadowOf(p, paper, 6, 0.12);
  fill(p, paper, kWhite);
  p.strokePath(paper, stroke(kMist, 2.5));
  fill(p, disc(QPointF(r.center().x(), r.top() + 34), 16), light(kPrimary, 0.7));
  fill(p, disc(QPointF(r.center().x(), r.top() + 34), 8), kPrimary);
  for (int i = 0; i < 4; ++i) {
    const qreal y = r.top() + 70 + i * 20;
    line(p, QPointF(r.left() + 18, y), QPointF(r.left() + (i % 2 ? 70 : 84), y), kMist, 6);
    line(p, QPointF(r.right() - 40, y), QPointF(r.right() - 18, y), kMist, 6);
  }
  fill(p, rounded(QRectF(r.left() + 14, r.top() + 148, r.width() - 28, 16), 8), light(kTeal, 0.3));
  coinStack(p, QPointF(364, 214), 32, 4);
  coin(p, QPointF(118, 186), 30);
  coin(p, QPointF(338, 112), 20);
  sparkle(p, QPointF(120, 112), 12, kOrange);
}

void cardSalesChart(QPainter& p) {
  const QRectF board(110, 36, 238, 172);
  shadowOf(p, rounded(board, 16), 6);
  fill(p, rounded(board, 16), kWhite);
  line(p, QPointF(132, 60), QPointF(188, 60), faded(kSlate, 0.4), 8);
  line(p, QPointF(200, 60), QPointF(222, 60), kMist, 8);
  const qreal heights[5] = {40, 62, 50, 86, 108};
  const QColor cols[5] = {light(kPrimary, 0.3), kPrimary, light(kBlue, 0.2), kBlue, kOrange};
  QPolygonF trend;
  for (int i = 0; i < 5; ++i) {
    const QRectF bar(136 + i * 40, 190 - heights[i], 26, heights[i]);
    fill(p, rounded(bar, 5), body(bar, cols[i], 0.2));
    trend << QPointF(bar.center().x(), bar.top() - 16);
  }
  line(p, QPointF(128, 192), QPointF(330, 192), kMist, 4);
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(kNavy, 5));
  p.drawPolyline(trend);
  p.setPen(Qt::NoPen);
  for (const QPointF& pt : trend) {
    fill(p, disc(pt, 7), kWhite);
    fill(p, disc(pt, 4.5), kNavy);
  }
  // A share ring beside the board.
  const QPointF c(374, 156);
  shadowOf(p, disc(c, 50), 5, 0.06);
  fill(p, disc(c, 50), kWhite);
  p.setBrush(Qt::NoBrush);
  const qreal r = 32;
  const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
  const struct {
    int start, span;
    QColor c;
  } parts[3] = {{90, 150, kTeal}, {240, 80, kOrange}, {320, 130, kPrimary}};
  for (const auto& part : parts) {
    p.setPen(QPen(part.c, 14, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, part.start * 16, -part.span * 16);
  }
  p.setPen(Qt::NoPen);
}

void cardQuotation(QPainter& p) {
  const QRectF board(158, 38, 164, 182);
  shadowOf(p, rounded(board, 16), 6);
  fill(p, rounded(board, 16), body(board, kBlue, 0.2));
  const QRectF paper = board.adjusted(14, 24, -14, -14);
  fill(p, rounded(paper, 8), kWhite);
  fill(p, rounded(QRectF(204, 26, 72, 28), 10), body(QRectF(0, 26, 1, 28), kNavy, 0.3));
  fill(p, disc(QPointF(240, 30), 6), light(kBlue, 0.2));
  for (int i = 0; i < 4; ++i) {
    const qreal y = paper.top() + 28 + i * 26;
    fill(p, rounded(QRectF(paper.left() + 14, y - 8, 16, 16), 4), i < 3 ? QColor(kTeal) : QColor(kMist));
    if (i < 3) {
      QPainterPath tick;
      tick.moveTo(paper.left() + 18, y);
      tick.lineTo(paper.left() + 21, y + 3);
      tick.lineTo(paper.left() + 26, y - 3);
      p.strokePath(tick, stroke(kWhite, 2.6));
    }
    line(p, QPointF(paper.left() + 40, y), QPointF(paper.left() + (i % 2 ? 72 : 84), y), kMist, 6);
    fill(p, rounded(QRectF(paper.right() - 38, y - 7, 26, 14), 7), light(kOrange, 0.6));
  }
  line(p, QPointF(paper.left() + 14, paper.bottom() - 30), QPointF(paper.right() - 14, paper.bottom() - 30),
       kMist, 3);
  fill(p, rounded(QRectF(paper.right() - 60, paper.bottom() - 22, 48, 14), 7), kOrange);
  // A pencil leaning on the board.
  p.save();
  p.translate(366, 134);
  p.rotate(28);
  const QRectF stem(-10, -70, 20, 112);
  fill(p, rounded(stem, 4), body(stem, kOrange, 0.15));
  fill(p, rounded(QRectF(-10, -70, 20, 16), 4), light(kSlate, 0.4));
  fill(p, rounded(QRectF(-10, -56, 20, 6), 0), kSlate);
  QPainterPath tip;
  tip.moveTo(-10, 42);
  tip.lineTo(10, 42);
  tip.lineTo(0, 64);
  tip.closeSubpath();
  p.fillPath(tip, kSkin);
  QPainterPath lead;
  lead.moveTo(-3.6, 56);
  lead.lineTo(3.6, 56);
  lead.lineTo(0, 64);
  lead.closeSubpath();
  p.fillPath(lead, kNavy);
  p.restore();
  sparkle(p, QPointF(110, 80), 12, kOrange);
}

void cardSettings(QPainter& p) {
  const QColor behind = QColor::fromHsvF(218.0 / 360, 0.1, 0.98);
  const QPainterPath big = gearPath(QPointF(206, 128), 76, 10, 26, 4);
  fill(p, big, body(big.boundingRect(), kBlue, 0.25));
  p.fillPath(disc(QPointF(206, 128), 44).subtracted(disc(QPointF(206, 128), 26)), faded(kWhite, 0.2));
  const QPainterPath mid = gearPath(QPointF(318, 84), 48, 8, 16, 14);
  cutOut(p, mid, body(mid.boundingRect(), kTeal, 0.25), behind, 3);
  const QPainterPath small = gearPath(QPointF(320, 182), 32, 7, 11, 8);
  cutOut(p, small, body(small.boundingRect(), kOrange, 0.2), behind, 3);
  sparkle(p, QPointF(400, 140), 10, kWhite);
  sparkle(p, QPointF(108, 150), 9, kPrimary);
}

void cardWorkPeriods(QPainter& p) {
  const QRectF cal(196, 40, 172, 168);
  shadowOf(p, rounded(cal, 16), 6, 0.12);
  fill(p, rounded(cal, 16), kWhite);
  p.strokePath(rounded(cal, 16), stroke(kMist, 2.5));
  p.save();
  p.setClipPath(rounded(cal, 16));
  p.fillRect(QRectF(cal.left(), cal.top(), cal.width(), 42), body(QRectF(0, 40, 1, 42), kBlue, 0.2));
  p.restore();
  for (qreal x : {236.0, 328.0}) {
    fill(p, rounded(QRectF(x - 7, 26, 14, 30), 7), kNavy);
  }
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col) {
      const QRectF day(cal.left() + 18 + col * 29, cal.top() + 60 + row * 32, 20, 20);
      fill(p, rounded(day, 5), row == 1 && col == 3 ? QColor(kOrange) : QColor(kMist));
    }
  // The clock in front of the calendar's corner.
  const QPointF c(188, 156);
  const qreal r = 60;
  shadowOf(p, disc(c, r), 6, 0.12);
  fill(p, disc(c, r), body(QRectF(0, c.y() - r, 1, 2 * r), kPrimary, 0.25));
  fill(p, disc(c, r - 10), kWhite);
  for (int i = 0; i < 12; ++i) {
    const QLineF tickLine = QLineF::fromPolar(r - 16, i * 30.0).translated(c);
    const QLineF inner = QLineF::fromPolar(r - (i % 3 ? 20 : 24), i * 30.0).translated(c);
    line(p, inner.p2(), tickLine.p2(), i % 3 ? kMist : kSlate, i % 3 ? 3 : 4);
  }
  line(p, c, QLineF::fromPolar(26, 90).translated(c).p2(), kNavy, 7);
  line(p, c, QLineF::fromPolar(34, 20).translated(c).p2(), kNavy, 5);
  fill(p, disc(c, 7), kOrange);
}

void cardCustomers(QPainter& p) {
  // Two contact cards floating behind the group.
  auto contact = [&](QPointF at, qreal degrees, const QColor& accent) {
    p.save();
    p.translate(at);
    p.rotate(degrees);
    const QRectF r(-56, -36, 112, 72);
    shadowOf(p, rounded(r, 12), 5, 0.08);
    fill(p, rounded(r, 12), kWhite);
    fill(p, disc(QPointF(-28, -2), 17), light(accent, 0.6));
    fill(p, personBody(QPointF(-28, -8), 22).intersected(disc(QPointF(-28, -2), 17)), accent);
    fill(p, disc(QPointF(-28, -8), 6), accent);
    line(p, QPointF(-2, -10), QPointF(38, -10), kMist, 7);
    line(p, QPointF(-2, 6), QPointF(24, 6), kMist, 6);
    p.restore();
  };
  contact(QPointF(120, 92), -10, kTeal);
  contact(QPointF(364, 88), 8, kOrange);
  person(p, QPointF(172, 146), 74, kTeal, kSkin);
  person(p, QPointF(308, 146), 74, kPrimary, kSkin, true);
  const QColor behind = QColor::fromHsvF(165.0 / 360, 0.16, 0.98);
  const QPointF head(240, 124);
  p.strokePath(personSilhouette(head, 96), stroke(behind, 8));
  person(p, head, 96, kBlue, kSkin);
}

void cardStockLedger(QPainter& p) {
  // An open ledger: cover, then the two pages meeting at the spine.
  const QRectF cover(96, 56, 252, 156);
  fill(p, rounded(cover, 14), body(cover, kNavy, 0.25));
  for (int side = 0; side < 2; ++side) {
    QPainterPath page;
    const qreal spine = 222, edge = side ? 336 : 108;
    page.moveTo(spine, 76);
    page.quadTo((spine + edge) / 2, 58, edge, 62);
    page.lineTo(edge, 196);
    page.quadTo((spine + edge) / 2, 190, spine, 206);
    page.closeSubpath();
    fill(p, page, side ? kWhite : kPaper);
    const qreal x0 = side ? spine + 16 : edge + 16, x1 = side ? edge - 16 : spine - 16;
    for (int i = 0; i < 5; ++i) {
      const qreal y = 96 + i * 20;
      line(p, QPointF(x0, y), QPointF(x1, y), kMist, 4);
    }
    line(p, QPointF(x1 - 28, 88), QPointF(x1 - 28, 188), kMist, 3);
  }
  line(p, QPointF(222, 78), QPointF(222, 204), faded(kSlate, 0.35), 3);
  // Stock in and out.
  const QPointF in(396, 96), out(396, 172);
  fill(p, disc(in, 30), body(QRectF(0, in.y() - 30, 1, 60), kTeal, 0.25));
  arrow(p, QPointF(in.x(), in.y() + 13), QPointF(in.x(), in.y() - 13), kWhite, 7);
  fill(p, disc(out, 30), body(QRectF(0, out.y() - 30, 1, 60), kOrange, 0.25));
  arrow(p, QPointF(out.x(), out.y() - 13), QPointF(out.x(), out.y() + 13), kWhite, 7);
}

void cardRegistration(QPainter& p) {
  // A form card behind, the new person in a round frame, the plus badge.
  p.save();
  p.translate(324, 118);
  p.rotate(7);
  const QRectF form(-62, -70, 124, 140);
  shadowOf(p, rounded(form, 14), 5, 0.08);
  fill(p, rounded(form, 14), kWhite);
  for (int i = 0; i < 3; ++i) {
    fill(p, rounded(QRectF(-8, -44 + i * 34, 56, 18), 6), kPaper);
    p.strokePath(rounded(QRectF(-8, -44 + i * 34, 56, 18), 6), stroke(kMist, 2.5));
  }
  p.restore();
  const QPointF c(214, 124);
  const qreal r = 82;
  shadowOf(p, disc(c, r), 6, 0.1);
  fill(p, disc(c, r), kWhite);
  fill(p, disc(c, r - 10), light(kPrimary, 0.72));
  p.save();
  p.setClipPath(disc(c, r - 10));
  person(p, QPointF(c.x(), c.y() - 18), 110, kBlue, kSkin);
  p.restore();
  const QPointF b(282, 182);
  const QColor behind = QColor::fromHsvF(190.0 / 360, 0.14, 0.98);
  cutOut(p, disc(b, 30), body(QRectF(0, b.y() - 30, 1, 60), kOrange, 0.2), behind, 5);
  line(p, QPointF(b.x() - 13, b.y()), QPointF(b.x() + 13, b.y()), kWhite, 7);
  line(p, QPointF(b.x(), b.y() - 13), QPointF(b.x(), b.y() + 13), kWhite, 7);
  sparkle(p, QPointF(108, 70), 12, kOrange);
}

void cardSalesReturn(QPainter& p) {
  const QRectF r(150, 32, 140, 184);
  const QPainterPath paper = receiptPath(r, 8);
  shadowOf(p, paper, 6);
  fill(p, paper, kWhite);
  fill(p, rounded(QRectF(r.left() + 18, r.top() + 22, 60, 10), 5), faded(kSlate, 0.4));
  for (int i = 0; i < 4; ++i) {
    const qreal y = r.top() + 58 + i * 22;
    line(p, QPointF(r.left() + 18, y), QPointF(r.left() + (i % 2 ? 70 : 86), y), kMist, 6);
    line(p, QPointF(r.right() - 40, y), QPointF(r.right() - 18, y), kMist, 6);
  }
  fill(p, rounded(QRectF(r.left() + 14, r.top() + 146, r.width() - 28, 16), 8), light(kOrange, 0.55));
  // The return: an arrow turning back on itself, on an orange disc.
  const QPointF c(314, 160);
  const QColor behind = QColor::fromHsvF(26.0 / 360, 0.14, 0.98);
  cutOut(p, disc(c, 46), body(QRectF(0, c.y() - 46, 1, 92), kOrange, 0.2), behind, 5);
  QPainterPath turn;
  turn.moveTo(c.x() - 4, c.y() + 20);
  turn.lineTo(c.x() + 2, c.y() + 20);
  turn.cubicTo(c.x() + 30, c.y() + 20, c.x() + 30, c.y() - 12, c.x() + 2, c.y() - 12);
  turn.lineTo(c.x() - 18, c.y() - 12);
  turn.moveTo(c.x() - 6, c.y() - 25);
  turn.lineTo(c.x() - 19, c.y() - 12);
  turn.lineTo(c.x() - 6, c.y() + 1);
  p.strokePath(turn, stroke(kWhite, 8));
  coin(p, QPointF(112, 180), 26);
  sparkle(p, QPointF(380, 80), 12, kWhite);
}

void cardOnlineReport(QPainter& p) {
  // A chart card behind, a cloud, then the phone with its code and bars.
  p.save();
  p.translate(354, 108);
  p.rotate(6);
  const QRectF chart(-66, -52, 132, 104);
  shadowOf(p, rounded(chart, 14), 5, 0.08);
  fill(p, rounded(chart, 14), kWhite);
  QPolygonF rise;
  rise << QPointF(-48, 28) << QPointF(-22, 6) << QPointF(0, 16) << QPointF(26, -14) << QPointF(48, -28);
  QPainterPath area;
  area.moveTo(-48, 36);
  area.lineTo(rise[0]);
  for (const QPointF& pt : rise) area.lineTo(pt);
  area.lineTo(48, 36);
  area.closeSubpath();
  fill(p, area, faded(kTeal, 0.2));
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(kTeal, 5));
  p.drawPolyline(rise);
  p.setPen(Qt::NoPen);
  fill(p, disc(rise.last(), 6), kOrange);
  p.restore();

  const QPainterPath cloud = cloudPath(QRectF(92, 62, 92, 60));
  shadowOf(p, cloud, 5, 0.08);
  fill(p, cloud, kWhite);
  arrow(p, QPointF(138, 114), QPointF(138, 86), kPrimary, 6);

  const QRectF phone(200, 24, 104, 196);
  shadowOf(p, rounded(phone, 20), 6, 0.12);
  fill(p, rounded(phone, 20), body(phone, kNavy, 0.2));
  const QRectF screen = phone.adjusted(8, 22, -8, -18);
  fill(p, rounded(screen, 10), kWhite);
  fill(p, rounded(QRectF(phone.center().x() - 14, phone.top() + 9, 28, 6), 3), faded(kWhite, 0.3));
  const QRectF code(screen.center().x() - 30, screen.top() + 12, 60, 60);
  qrCode(p, code, kNavy, 11);
  const qreal heights[4] = {22, 36, 28, 46};
  for (int i = 0; i < 4; ++i) {
    const QRectF bar(screen.left() + 14 + i * 18, screen.bottom() - 12 - heights[i], 12, heights[i]);
    fill(p, rounded(bar, 3), i == 3 ? QColor(kOrange) : QColor(kPrimary));
  }
}

// The logout confirmation: the doorway with the arrow going out.
QImage leaveDoor(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.setPen(Qt::NoPen);
  const qreal s = size / 100.0;
  p.scale(s, s);
  p.save();
  p.translate(46, 88);
  p.scale(1, 0.1);
  p.fillPath(disc(QPointF(0, 0), 36), faded(kNavy, 0.12));
  p.restore();
  door(p, QRectF(20, 12, 38, 72), kBlue, 5, QColor(Qt::transparent));
  // The arrow crosses the frame through a clear gap, on any dialog colour.
  QPainterPath lane;
  lane.moveTo(52, 50);
  lane.lineTo(86, 50);
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.strokePath(lane, stroke(kWhite, 13));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  arrow(p, QPointF(52, 50), QPointF(86, 50), kOrange, 6.5);
  return img;
}

// The hub's pictures, by the names the dashboard looks them up by.
void drawHub() {
  save(barPicture(glyphCatalogue), "master.jpg", 92);
  save(barPicture(glyphPosSettings), "possetting.jpg", 92);
  save(barPicture(glyphAccounts), "acount.jpg", 92);
  save(barPicture(glyphReports), "report.jpg", 92);
  save(barPicture(glyphTill), "trensection.jpg", 92);
  save(barPicture(glyphPeople), "cust.jpg", 92);
  save(barPicture(glyphAiTools), "deshboard/ai tool.jpg", 92);
  save(barPicture(glyphQr), "deshboard/tableqr.jpg", 92);
  save(barPicture(glyphBackup), "back.jpg", 92);
  save(barPicture(glyphLanguage), "lang.jpg", 92);
  save(barPicture([](QPainter& p) { glyphSpeaker(p, false); }, false), "sound.png");
  save(barPicture([](QPainter& p) { glyphSpeaker(p, true); }, false), "muted.png");
  save(barPicture(glyphLogout), "images (86).jpg", 92);

  save(homeCard(198, 0.16, cardPos), "deshboard/POS.jpg", 92);
  save(homeCard(38, 0.16, cardMenu), "deshboard/Manu.jpg", 92);
  save(homeCard(212, 0.15, cardPurchase), "deshboard/Purchase Entry.jpg", 92);
  save(homeCard(172, 0.16, cardInventory), "deshboard/Inventory.jpg", 92);
  save(homeCard(232, 0.12, cardAiImage), "deshboard/AI Manu.jpg", 92);
  save(homeCard(182, 0.15, cardExpense), "deshboard/Expense Entry.jpg", 92);
  save(homeCard(0, 0, cardReceiptCoins, true), "deshboard/receipt.png");
  save(homeCard(205, 0.15, cardSalesChart), "deshboard/reb.jpg", 92);
  save(homeCard(48, 0.15, cardQuotation), "deshboard/Online Order.jpg", 92);
  save(homeCard(218, 0.10, cardSettings), "deshboard/settinge.jpg", 92);
  save(homeCard(0, 0, cardWorkPeriods, true), "deshboard/wp2.png");
  save(homeCard(165, 0.16, cardCustomers), "deshboard/Tables.jpg", 92);
  save(homeCard(222, 0.13, cardStockLedger), "deshboard/Kitchen Display.jpg", 92);
  save(homeCard(190, 0.14, cardRegistration), "deshboard/rg.jpg", 92);
  save(homeCard(26, 0.14, cardSalesReturn), "deshboard/Sales Rerun.jpg", 92);
  save(homeCard(200, 0.15, cardOnlineReport), "deshboard/Work Periods.jpg", 92);

  save(leaveDoor(256), "logout2.png");
}

// ---- the checkout's pictures: the save tile, its back button and the
// three payment methods.

QImage posSave(int size) {
  QImage img = canvas(size, size, kWhite);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  const QRectF disk(18, 16, 64, 68);
  shadowOf(p, rounded(disk, 10), 3);
  fill(p, rounded(disk, 10), body(disk, kBlue));
  fill(p, rounded(QRectF(30, 16, 40, 22), 3), QBrush(light(kBlue, 0.85)));
  fill(p, rounded(QRectF(58, 20, 7, 14), 1.5), QBrush(kBlue));
  fill(p, rounded(QRectF(28, 50, 44, 28), 4), QBrush(kWhite));
  const QPainterPath badge = disc(QPointF(72, 72), 17);
  fill(p, badge, body(QRectF(55, 55, 34, 34), kTeal));
  p.setPen(stroke(kWhite, 5));
  p.drawPolyline(QPolygonF({QPointF(64, 72), QPointF(70, 78), QPointF(81, 66)}));
  return img;
}

QImage posBack(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  const QPainterPath round = disc(QPointF(50, 50), 44);
  fill(p, round, body(QRectF(6, 6, 88, 88), kPrimary));
  p.setPen(stroke(kWhite, 9));
  p.drawLine(QPointF(72, 50), QPointF(32, 50));
  p.drawPolyline(QPolygonF({QPointF(50, 31), QPointF(31, 50), QPointF(50, 69)}));
  return img;
}

void note(QPainter& p, const QRectF& r, const QColor& c, qreal degrees) {
  p.save();
  p.translate(r.center());
  p.rotate(degrees);
  const QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
  shadowOf(p, rounded(local, 4), 2);
  fill(p, rounded(local, 4), body(local, c));
  p.setPen(stroke(light(c, 0.55), 2.2));
  p.drawRoundedRect(local.adjusted(5, 5, -5, -5), 2, 2);
  fill(p, disc(QPointF(0, 0), r.height() * 0.22), QBrush(light(c, 0.6)));
  p.restore();
}

QImage posCash(int w, int h) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  smooth(p);
  p.scale(w / 160.0, h / 140.0);
  note(p, QRectF(22, 34, 110, 58), deep(kTeal, 0.25), -8);
  note(p, QRectF(30, 46, 110, 58), kTeal, 4);
  coinStack(p, QPointF(128, 118), 16, 3);
  return img;
}

QImage posCard(int w, int h) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  smooth(p);
  p.scale(w / 160.0, h / 140.0);
  const QRectF back(30, 22, 112, 72);
  fill(p, rounded(back, 9), body(back, light(kNavy, 0.35)));
  const QRectF front(16, 42, 116, 76);
  shadowOf(p, rounded(front, 10), 3);
  fill(p, rounded(front, 10), body(front, kBlue));
  fill(p, rounded(QRectF(16, 56, 116, 13), 0), QBrush(deep(kBlue, 0.55)));
  fill(p, rounded(QRectF(28, 80, 22, 16), 3), QBrush(kOrange));
  fill(p, rounded(QRectF(28, 102, 60, 6), 3), QBrush(light(kBlue, 0.6)));
  fill(p, disc(QPointF(108, 98), 9), QBrush(faded(kOrange, 0.9)));
  fill(p, disc(QPointF(118, 98), 9), QBrush(faded(light(kOrange, 0.5), 0.85)));
  return img;
}

QImage posSplit(int w, int h) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  smooth(p);
  p.scale(w / 180.0, h / 140.0);
  note(p, QRectF(12, 52, 84, 46), kTeal, -10);
  const QRectF card(86, 46, 84, 54);
  p.save();
  p.translate(card.center());
  p.rotate(8);
  const QRectF local(-42, -27, 84, 54);
  shadowOf(p, rounded(local, 8), 2);
  fill(p, rounded(local, 8), body(local, kBlue));
  fill(p, rounded(QRectF(-42, -16, 84, 10), 0), QBrush(deep(kBlue, 0.55)));
  fill(p, rounded(QRectF(-32, 4, 16, 12), 2), QBrush(kOrange));
  p.restore();
  const QPainterPath badge = disc(QPointF(90, 28), 20);
  fill(p, badge, body(QRectF(70, 8, 40, 40), kOrange));
  p.setPen(stroke(kWhite, 4));
  p.drawLine(QPointF(90, 18), QPointF(90, 38));
  arrow(p, QPointF(88, 28), QPointF(78, 28), kWhite, 3.5);
  arrow(p, QPointF(92, 28), QPointF(102, 28), kWhite, 3.5);
  return img;
}

void drawPos() {
  save(posSave(300), "pos/Save.jpg", 92);
  save(posBack(200), "pos/back4.png");
  save(posCash(160, 140), "pos/Cash.png");
  save(posCard(160, 140), "pos/Card.png");
  save(posSplit(180, 140), "pos/Split.png");
}
// The cart row's round minus and plus buttons and its bin, drawn at four
// times their 34 and 40 pixel places.
QImage roundSign(bool plus) {
  QImage img = canvas(136, 136);
  QPainter p(&img);
  smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(plus ? kPrimary : QColor(0xE8, 0xF4, 0xF9));
  p.drawEllipse(QRectF(6, 6, 124, 124));
  p.setPen(QPen(plus ? QColor(Qt::white) : kPrimary, 12, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(40, 68), QPointF(96, 68));
  if (plus) p.drawLine(QPointF(68, 40), QPointF(68, 96));
  return img;
}

QImage binSign() {
  const QColor red(0xE5, 0x39, 0x35);
  QImage img = canvas(160, 160);
  QPainter p(&img);
  smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFD, 0xEC, 0xEA));
  p.drawRoundedRect(QRectF(8, 8, 144, 144), 36, 36);
  p.setPen(QPen(red, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(46, 54), QPointF(114, 54));
  p.drawLine(QPointF(68, 54), QPointF(70, 42));
  p.drawLine(QPointF(70, 42), QPointF(90, 42));
  p.drawLine(QPointF(90, 42), QPointF(92, 54));
  QPainterPath can;
  can.moveTo(54, 62);
  can.lineTo(60, 118);
  can.quadTo(61, 124, 67, 124);
  can.lineTo(93, 124);
  can.quadTo(99, 124, 100, 118);
  can.lineTo(106, 62);
  p.drawPath(can);
  p.drawLine(QPointF(72, 74), QPointF(73, 110));
  p.drawLine(QPointF(88, 74), QPointF(87, 110));
  return img;
}

// The fold under the low-stock tag: a small dark triangle, 9 by 4.
void saveFold(const QString& name) {
  QFile file(QDir(gOut).filePath(name));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"4\" viewBox=\"0 0 9 4\">"
      "<path d=\"M0 0H9L9 4Z\" fill=\"#5D3A1A\"/></svg>\n");
}

void drawCards() {
  save(roundSign(false), "pos/minus.png");
  save(roundSign(true), "pos/plus.png");
  save(binSign(), "pos/Delete.png");
  saveFold("Vector_135.svg");
}

// ---- the catalogue pages: the "All" chip and the bars' action signs ----

// The "All" chip: four rounded tiles in the brand colours.
QImage allCategories(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  const qreal gap = size * 0.1, side = (size - 3 * gap) / 2;
  const QColor colours[] = {kPrimary, kOrange, kTeal, kBlue};
  for (int i = 0; i < 4; ++i) {
    const QRectF r(gap + (i % 2) * (side + gap), gap + (i / 2) * (side + gap), side, side);
    QPainterPath tile;
    tile.addRoundedRect(r, side * 0.28, side * 0.28);
    p.fillPath(tile, colours[i]);
  }
  return img;
}

// A white sign on a transparent 96 x 96 square, drawn on a 24-unit grid.
template <class Draw>
QImage barSign(Draw draw) {
  QImage img = canvas(96, 96);
  QPainter p(&img);
  smooth(p);
  p.scale(4, 4);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p);
  return img;
}

void signRefresh(QPainter& p) {
  p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
  QPainterPath head;
  head.moveTo(15.5, 3.5);
  head.lineTo(19.5, 6.2);
  head.lineTo(15.2, 8.6);
  head.closeSubpath();
  p.fillPath(head, Qt::white);
}

void signReceipt(QPainter& p) {
  QPainterPath r;
  r.moveTo(6, 3);
  r.lineTo(18, 3);
  r.lineTo(18, 21);
  for (int i = 0; i < 4; ++i) {
    r.lineTo(16.5 - 3 * i, 19.5);
    r.lineTo(15 - 3 * i, 21);
  }
  r.lineTo(6, 21);
  r.closeSubpath();
  p.drawPath(r);
  for (qreal y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(9, y), QPointF(15, y));
}

void signEditList(QPainter& p) {
  for (qreal y : {6.0, 11.0, 16.0}) p.drawLine(QPointF(3, y), QPointF(y < 15 ? 14 : 9, y));
  QPainterPath pen;
  pen.moveTo(12.5, 20.5);
  pen.lineTo(13.2, 17.3);
  pen.lineTo(19.5, 11);
  pen.lineTo(22, 13.5);
  pen.lineTo(15.7, 19.8);
  pen.closeSubpath();
  p.drawPath(pen);
}

void signDocumentScanner(QPainter& p) {
  for (auto [x, y, dx, dy] : {std::tuple{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1}, {21, 21, -1, -1}}) {
    p.drawLine(QPointF(x, y), QPointF(x + 4 * dx, y));
    p.drawLine(QPointF(x, y), QPointF(x, y + 4 * dy));
  }
  p.drawRect(QRectF(8, 6.5, 8, 11));
  p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
}

void signGrid(QPainter& p) {
  for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(3 + (i % 2) * 9, 3 + (i / 2) * 9, 7, 7), 1.5, 1.5);
}

void drawCatalogue() {
  save(allCategories(96), "all.png");
  save(barSign(signRefresh), "catalogue/refresh.png");
  save(barSign(signReceipt), "catalogue/receipt.png");
  save(barSign(signEditList), "catalogue/edit_list.png");
  save(barSign(signDocumentScanner), "catalogue/document_scanner.png");
  save(barSign(signGrid), "catalogue/grid.png");
}

// The main selling screen: reset and back in the header, the floating cart
// button, the sheet's Cash, Card, Pay and records buttons, the all chip.
void drawCart(QPainter& p, const QColor& c, qreal w) {
  p.setPen(stroke(c, w));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(10, 22), QPointF(22, 22), QPointF(32, 64), QPointF(76, 64),
                            QPointF(86, 34), QPointF(26, 34)}));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(38, 78), 6, 6);
  p.drawEllipse(QPointF(70, 78), 6, 6);
}

QImage sellReset(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  fill(p, disc(QPointF(50, 50), 44), body(QRectF(6, 6, 88, 88), kOrange));
  p.setPen(stroke(kWhite, 8));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(28, 28, 44, 44), 100 * 16, 290 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawPolygon(QPolygonF({QPointF(36, 18), QPointF(52, 28), QPointF(36, 38)}));
  return img;
}

QImage sellBack(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  fill(p, rounded(QRectF(8, 8, 84, 84), 22), body(QRectF(8, 8, 84, 84), kNavy));
  p.setPen(stroke(kWhite, 9));
  p.drawLine(QPointF(70, 50), QPointF(32, 50));
  p.drawPolyline(QPolygonF({QPointF(48, 32), QPointF(30, 50), QPointF(48, 68)}));
  return img;
}

QImage sellCartButton(int size) {
  QImage img = canvas(size, size, kWhite);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  fill(p, rounded(QRectF(4, 4, 92, 92), 20), QBrush(kTile));
  drawCart(p, kPrimary, 7);
  return img;
}

QImage sellPay(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  drawCart(p, kWhite, 7);
  arrow(p, QPointF(44, 48), QPointF(70, 48), kOrange, 6);
  return img;
}

QImage sellRecords(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  const QRectF r(24, 10, 52, 80);
  fill(p, receiptPath(r, 6), QBrush(kWhite));
  for (int i = 0; i < 4; ++i)
    line(p, QPointF(33, 26 + i * 12), QPointF(i == 3 ? 52 : 67, 26 + i * 12), kSlate, 4);
  fill(p, disc(QPointF(70, 70), 14), body(QRectF(56, 56, 28, 28), kOrange));
  return img;
}

QImage sellAll(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  smooth(p);
  p.scale(size / 100.0, size / 100.0);
  const QColor tiles[] = {kPrimary, kTeal, kOrange, kBlue};
  for (int i = 0; i < 4; ++i) {
    const QRectF r(10 + (i % 2) * 42, 10 + (i / 2) * 42, 38, 38);
    fill(p, rounded(r, 9), body(r, tiles[i]));
  }
  return img;
}

void drawSell() {
  save(sellReset(160), "pos/reset2.png");
  save(sellBack(160), "pos/back2.png");
  save(sellCartButton(160), "pos/cart.jpg", 92);
  save(posCash(160, 140), "pos/Cash2.png");
  save(posCard(160, 140), "pos/Card2.png");
  save(sellPay(160), "pos/Pay.png");
  save(sellRecords(160), "pos/POSR.png");
  save(sellAll(160), "all4.png");
}

// The grocery screen's quick amount tiles: one banknote per amount, each in
// a tint of its own, with the amount large and the word under it.
QImage banknote(int amount, const QColor& tint, int w, int h) {
  QImage img = canvas(w, h, kWhite);
  QPainter p(&img);
  smooth(p);
  p.scale(w / 200.0, h / 100.0);
  const QRectF note(4, 6, 192, 88);
  fill(p, rounded(note, 8), body(note, tint, 0.22));
  p.setPen(stroke(kWhite, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(note.adjusted(7, 7, -7, -7), 5, 5);
  fill(p, disc(QPointF(158, 50), 22), QBrush(QColor(255, 255, 255, 70)));
  p.setPen(kWhite);
  p.setFont(font(40));
  p.drawText(QRectF(18, 14, 120, 52), Qt::AlignLeft | Qt::AlignVCenter, QString::number(amount));
  p.setFont(font(14, QFont::DemiBold, 2));
  p.drawText(QRectF(20, 64, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, "RIYAL");
  p.setFont(font(18));
  p.drawText(QRectF(136, 28, 44, 44), Qt::AlignCenter, QString::number(amount));
  return img;
}

void drawGrocery() {
  save(banknote(10, QColor(0x8E, 0x5B, 0x2E), 240, 120), "pos/10 RIYAL.jpg", 92);
  save(banknote(20, QColor(0x2E, 0x7D, 0x5B), 240, 120), "pos/20 RIYAL.jpg", 92);
  save(banknote(50, kBlue, 240, 120), "pos/50 RIYAL.jpg", 92);
  save(banknote(100, QColor(0x6A, 0x3D, 0x9A), 240, 120), "pos/100 RIYAL.jpg", 92);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString set = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("all");
  if (argc < 3 || (set != "all" && set != "brand" && set != "hub" && set != "pos" && set != "cards" &&
                   set != "catalogue" && set != "sell" && set != "grocery")) {
    std::fprintf(stderr,
                 "usage: draw_images <images folder> <splash frames folder> "
                 "[all|brand|hub|pos|cards|catalogue|sell|grocery]\n");
    return 1;
  }
  gOut = QString::fromLocal8Bit(argv[1]);
  const QString frames = QString::fromLocal8Bit(argv[2]);
  for (const char* file : {"/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
                           "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"}) {
    const int id = QFontDatabase::addApplicationFont(file);
    if (id >= 0) gFamily = QFontDatabase::applicationFontFamilies(id).value(0, gFamily);
  }

  // Each set can be redrawn alone: the PNG encoder of another Qt build
  // writes the same pixels in different bytes, and a redraw of one set
  // should not show up as changes to the other.
  if (set == "all" || set == "brand") {
    save(logo(1000, 360, 168, 112, {}), "logo com9.jpg", 92);
    save(logo(1000, 300, 150, 104, "POINT OF SALE"), "logo com3.jpg", 92);
    save(touchIcon(256), "touch.png");
    save(powerIcon(256), "power2.png");
    save(forgotIcon(256), "forgot.png");
    save(successIcon(300), "suc.png");
    save(noImage(400), "no-image.jpg", 90);
    save(emptyBox(640, 480), "2748558.png");

    QDir().mkpath(frames);
    const int count = 36;
    for (int i = 0; i < count; ++i)
      splashFrame(400, qreal(i) / count)
          .save(QDir(frames).filePath(QString("frame_%1.png").arg(i, 2, 10, QChar('0'))));
  }
  if (set == "all" || set == "hub") drawHub();
  if (set == "all" || set == "pos") drawPos();
  if (set == "all" || set == "cards") drawCards();
  if (set == "all" || set == "catalogue") drawCatalogue();
  if (set == "all" || set == "sell") drawSell();
  if (set == "all" || set == "grocery") drawGrocery();
  return 0;
}
