// Draws the application's pictures (logos, splash frames, login icons and
// placeholders) into a folder. Run by make_images.sh by hand when the art
// changes; the resulting files are committed under assets/images/ and the
// build never runs this.

#include <QDir>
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

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: draw_images <images folder> <splash frames folder>\n");
    return 1;
  }
  gOut = QString::fromLocal8Bit(argv[1]);
  const QString frames = QString::fromLocal8Bit(argv[2]);
  for (const char* file : {"/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
                           "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"}) {
    const int id = QFontDatabase::addApplicationFont(file);
    if (id >= 0) gFamily = QFontDatabase::applicationFontFamilies(id).value(0, gFamily);
  }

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
  return 0;
}
