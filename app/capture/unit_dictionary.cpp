#include <app/capture/unit_dictionary.h>

#include <app/i18n/app_locale.h>
#include <app/ui/theme.h>
#include <app/ui/controls_paint.h>
#include <app/ui/fonts.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace capture {

// ---------------------------------------------------------------- dictionary

const QList<UnitCategory>& UnitDictionary::categories() {
  static const QList<UnitCategory> list{{
      QStringLiteral("All Units"),
      ui::IconKind::inventory,
      QColor(0x21, 0x96, 0xF3),
      {
          {"Bag", "BAG"},
          {"Bundles", "BDL"},
          {"Bale", "BAL"},
          {"Buckles", "BKL"},
          {"Billions Of Units", "BOU"},
          {"Box", "BOX"},
          {"Bottles", "BTL"},
          {"Bunches", "BUN"},
          {"Cans", "CAN"},
          {"Cartons", "CTN"},
          {"Dozen", "DOZ"},
          {"Drum", "DRM"},
          {"Great Gross", "GGR"},
          {"Gross", "GRS"},
          {"Numbers", "NOS"},
          {"Packs", "PAC"},
          {"Pieces", "PCS"},
          {"Pairs", "PRS"},
          {"Rolls", "ROL"},
          {"Sets", "SET"},
          {"Tablets", "TBS"},
          {"Ten Gross", "TGM"},
          {"Thousands", "THD"},
          {"Tubes", "TUB"},
          {"Units", "UNT"},
          {"Cubic Meter", "CBM"},
          {"Cubic Centimeter", "CCM"},
          {"Kilo Liter", "KLR"},
          {"Milliliter", "MLT"},
          {"US Gallons", "UGS"},
          {"Square Feet", "SQF"},
          {"Square Meters", "SQM"},
          {"Square Yards", "SQY"},
          {"Gross Yards", "GYD"},
          {"Kilo Meter", "KME"},
          {"Meters", "MTR"},
          {"Yards", "YDS"},
          {"Centimeter", "CMS"},
          {"Tonnes", "TON"},
          {"Quintal", "QTL"},
          {"Grams", "GMS"},
          {"Kilo Grams", "KGS"},
          {"Others", "OTH"},
      },
  }};
  return list;
}

QList<UnitCategory> UnitDictionary::filter(const QList<UnitCategory>& categories, const QString& query) {
  if (query.isEmpty()) return categories;
  const QString q = query.toLower();
  QList<UnitCategory> out;
  for (const UnitCategory& c : categories) {
    UnitCategory kept{c.category, c.icon, c.color, {}};
    for (const Unit& u : c.units)
      if (u.name.toLower().contains(q) || u.symbol.toLower().contains(q)) kept.units << u;
    if (!kept.units.isEmpty()) out << kept;
  }
  return out;
}

store::Record UnitDictionary::toRecord(const Unit& unit) {
  store::Record r = store::Record::object();
  r["name"] = unit.name.toStdString();
  r["symbol"] = unit.symbol.toStdString();
  return r;
}

QVariant UnitDictionary::toVariant(const Unit& unit) {
  return QVariantMap{{QStringLiteral("name"), unit.name}, {QStringLiteral("symbol"), unit.symbol}};
}

std::optional<Unit> UnitDictionary::fromVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const QVariantMap m = value.toMap();
  if (!m.contains(QStringLiteral("symbol"))) return std::nullopt;
  return Unit{m.value(QStringLiteral("name")).toString(), m.value(QStringLiteral("symbol")).toString()};
}

// ------------------------------------------------------------------- widgets

namespace {

const QColor kPage = ui::ColorStyle::background200;
const QColor kChipFill{0xE3, 0xF2, 0xFD};
const QColor kDivider{0xEE, 0xEE, 0xEE};
const QColor kMuted{0x75, 0x75, 0x75};

// A tappable row or card head: flat, with a light press and hover tint.
class TapArea : public QAbstractButton {
 public:
  explicit TapArea(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 48); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
  std::optional<qreal> topRadius;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!(isDown() || underMouse() || hasFocus())) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    if (topRadius)
      shape.addRoundedRect(QRectF(rect()), *topRadius, *topRadius);
    else
      shape.addRect(QRectF(rect()));
    p.fillPath(shape, QColor(0x0D, 0x47, 0xA1, isDown() ? 30 : 12));
  }
};

class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
  static constexpr int kShadow = 6;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    ui::paintSoftShadow(p, box, 12, 6, QPointF(0, 2), QColor(0, 0, 0, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 12, 12);
  }
};

class Chip : public QLabel {
 public:
  Chip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(ui::Fonts::font(12, QFont::Bold));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(10, 3, 10, 3);
    setStyleSheet(QStringLiteral("color: #0D47A1; background: transparent;"));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kChipFill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.end();
    QLabel::paintEvent(e);
  }
};

class IconBadge : public QWidget {
 public:
  IconBadge(ui::IconKind icon, QColor color, int size, int iconSize, bool disc, QWidget* parent)
      : QWidget(parent), icon_(icon), color_(color), iconSize_(iconSize), disc_(disc) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (disc_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(color_, 0.15));
      p.drawEllipse(QRectF(rect()));
    }
    const qreal o = (width() - iconSize_) / 2.0;
    ui::paintIcon(p, icon_, QRectF(o, o, iconSize_, iconSize_), color_,
                  icon_ == ui::IconKind::arrowBack && layoutDirection() == Qt::RightToLeft);
  }

 private:
  ui::IconKind icon_;
  QColor color_;
  int iconSize_;
  bool disc_;
};

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDivider); }
};

ui::Text* makeText(const QString& key, int px, QFont::Weight weight, const QColor& color, QWidget* parent,
                   const i18n::TranslationValues& values = {}) {
  auto* t = new ui::Text(key, values, parent);
  t->setFont(ui::Fonts::font(px, weight));
  t->setColor(color);
  return t;
}

}  // namespace

// -------------------------------------------------------------------- screen

UnitDictionaryScreen::UnitDictionaryScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UnitDictionaryScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPage);
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Title bar and search field on the same dark blue.
  auto* header = new QWidget(this);
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, kBarColor);
  header->setPalette(hp);
  auto* hcol = new QVBoxLayout(header);
  hcol->setContentsMargins(4, 4, 4, 16);
  hcol->setSpacing(4);

  auto* bar = new QWidget(header);
  bar->setFixedHeight(56);
  auto* grid = new QHBoxLayout(bar);
  grid->setContentsMargins(0, 0, 0, 0);
  back_ = new QToolButton(bar);
  back_->setObjectName(QStringLiteral("back"));
  back_->setFixedSize(48, 48);
  back_->setCursor(Qt::PointingHandCursor);
  back_->setAutoRaise(true);
  back_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                     "QToolButton:hover { background: rgba(255,255,255,0.12); }"
                     "QToolButton:pressed { background: rgba(255,255,255,0.22); }"));
  auto* backIcon = new IconBadge(ui::IconKind::arrowBack, Qt::white, 48, 24, false, back_);
  backIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(back_, &QToolButton::clicked, this, [this] { close(QVariant()); });
  grid->addWidget(back_);
  auto* title = makeText(QStringLiteral("Unit Dictionary (UQC)"), 20, QFont::DemiBold, Qt::white, bar);
  title->setAlignment(Qt::AlignCenter);
  grid->addWidget(title, 1);
  grid->addSpacing(48);  // keeps the title centred against the back arrow
  hcol->addWidget(bar);

  auto* field = new QFrame(header);
  field->setObjectName(QStringLiteral("searchBox"));
  field->setFixedHeight(50);
  field->setStyleSheet(QStringLiteral("#searchBox { background: white; border-radius: 12px; }"));
  auto* frow = new QHBoxLayout(field);
  frow->setContentsMargins(14, 0, 6, 0);
  frow->setSpacing(10);
  frow->addWidget(new IconBadge(ui::IconKind::search, kMuted, 24, 22, false, field));
  search_ = new QLineEdit(field);
  search_->setFrame(false);
  search_->setFont(ui::Fonts::font(15));
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #222222; }"));
  QPalette sp = search_->palette();
  sp.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
  search_->setPalette(sp);
  auto applyHint = [this] {
    search_->setPlaceholderText(
        ui::translate(QStringLiteral("Search units or UQC (e.g., KGS, Pieces, BAG)...")));
  };
  applyHint();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, applyHint);
  frow->addWidget(search_, 1);
  clear_ = new QToolButton(field);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setFixedSize(36, 36);
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 18px; background: transparent; }"
                     "QToolButton:hover { background: rgba(0,0,0,0.06); }"));
  auto* clearIcon = new IconBadge(ui::IconKind::close, kMuted, 36, 20, false, clear_);
  clearIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  clear_->hide();
  connect(clear_, &QToolButton::clicked, this, [this] {
    search_->clear();
    search_->setFocus();
  });
  frow->addWidget(clear_);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(12, 0, 12, 0);
  fieldRow->addWidget(field);
  hcol->addLayout(fieldRow);
  column->addWidget(header);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    query_ = text;
    clear_->setVisible(!text.isEmpty());
    rebuild();
  });

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 1px 4px 1px; }"
      "QScrollBar::handle:vertical { background: rgba(0,0,0,0.22); border-radius: 3px; min-height: 40px; }"
      "QScrollBar::handle:vertical:hover { background: rgba(0,0,0,0.35); }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  column->addWidget(scroll_, 1);

  rebuild();
}

void UnitDictionaryScreen::setQuery(const QString& query) { search_->setText(query); }

void UnitDictionaryScreen::toggleCategory(const QString& category) {
  folded_[category] = !folded_.value(category, false);
  rebuild();
}

void UnitDictionaryScreen::choose(const Unit& unit) { close(UnitDictionary::toVariant(unit)); }

void UnitDictionaryScreen::close(const QVariant& result) {
  if (closed_) return;
  closed_ = true;
  Q_EMIT finished(result);
  if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->remove(this, result);
}

QCoro::Task<std::optional<Unit>> UnitDictionaryScreen::open(QWidget* from) {
  ui::Navigator* nav = from ? ui::Navigator::of(from) : ui::Navigator::root();
  if (!nav) {
    qWarning() << "Unit dictionary: no navigator to open the screen on";
    co_return std::nullopt;
  }
  const QVariant result = co_await nav->push(new UnitDictionaryScreen);
  co_return UnitDictionary::fromVariant(result);
}

void UnitDictionaryScreen::rebuild() {
  shown_ = UnitDictionary::filter(UnitDictionary::categories(), query_);
  const int scrollY = scroll_->verticalScrollBar()->value();

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(10, 12, 10, 16);
  list->setSpacing(6);

  if (shown_.isEmpty()) {
    list->addStretch(1);
    auto* icon = new IconBadge(ui::IconKind::searchOff, QColor(0xBD, 0xBD, 0xBD), 88, 80, false, content);
    list->addWidget(icon, 0, Qt::AlignHCenter);
    list->addSpacing(12);
    auto* message = makeText(QStringLiteral("No units found for \"@arg0\""), 16, QFont::Normal, kMuted,
                             content, {{QStringLiteral("arg0"), query_}});
    message->setObjectName(QStringLiteral("noUnits"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    list->addWidget(message);
    list->addStretch(2);
  }

  for (const UnitCategory& category : std::as_const(shown_)) {
    auto* card = new Card(content);
    card->setObjectName(QStringLiteral("categoryCard"));
    auto* ccol = new QVBoxLayout(card);
    ccol->setContentsMargins(Card::kShadow, Card::kShadow - 2, Card::kShadow, Card::kShadow + 2);
    ccol->setSpacing(0);

    const bool folded = folded_.value(category.category, false);
    auto* head = new TapArea(card);
    head->setObjectName(QStringLiteral("categoryHead"));
    head->topRadius = 12;
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(16, 12, 12, 12);
    hrow->setSpacing(14);
    hrow->addWidget(new IconBadge(category.icon, category.color, 44, 24, true, head));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeText(category.category, 16, QFont::Bold, ui::ColorStyle::text100, head));
    auto* count =
        makeText(QStringLiteral("@arg0 available units"), 13, QFont::Normal, ui::ColorStyle::text200, head,
                 {{QStringLiteral("arg0"), QString::number(category.units.size())}});
    count->setObjectName(QStringLiteral("unitCount"));
    names->addWidget(count);
    hrow->addLayout(names, 1);
    hrow->addWidget(new IconBadge(folded ? ui::IconKind::expandMore : ui::IconKind::expandLess, kMuted, 28,
                                  24, false, head));
    const QString name = category.category;
    connect(head, &QAbstractButton::clicked, this,
            [this, name] { QTimer::singleShot(0, this, [this, name] { toggleCategory(name); }); });
    for (QWidget* w : head->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    ccol->addWidget(head);

    if (!folded) {
      ccol->addWidget(new Divider(card));
      bool first = true;
      for (const Unit& unit : category.units) {
        if (!first) {
          auto* line = new QHBoxLayout;
          line->setContentsMargins(16, 0, 16, 0);
          line->addWidget(new Divider(card));
          ccol->addLayout(line);
        }
        first = false;
        auto* row = new TapArea(card);
        row->setObjectName(QStringLiteral("unitRow"));
        row->setProperty("symbol", unit.symbol);
        auto* rrow = new QHBoxLayout(row);
        rrow->setContentsMargins(18, 10, 16, 10);
        rrow->addWidget(makeText(unit.name, 15, QFont::Normal, ui::ColorStyle::text100, row), 1);
        rrow->addWidget(new Chip(ui::translate(unit.symbol), row));
        for (QWidget* w : row->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &QAbstractButton::clicked, this, [this, unit] { choose(unit); });
        ccol->addWidget(row);
      }
      ccol->addSpacing(4);
    }
    list->addWidget(card);
  }
  if (!shown_.isEmpty()) list->addStretch(1);

  // Swap the content in one step (the old rows go with their widget).
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(content);
  content_ = content;
  if (old) old->deleteLater();
  scroll_->verticalScrollBar()->setValue(scrollY);
}

}  // namespace capture
