/*
 * Holds a fixed table of quantity units with a search over it, and the page on which a user picks
 * one. An edit of the search field stores the query and rebuilds the whole list from the filtered
 * table; folding a card goes through the same rebuild. A tap on a row closes the page with the
 * unit as a variant map, while the back button closes it with an invalid variant. open() awaits
 * that result and turns it back into a Unit or nothing. A flag makes the first close the one that
 * counts.
 */
#include <app/capture_pages/unit_dictionary.h>

#include <app/i18n/app_locale.h>
#include <app/ui/controls_paint.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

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
  // Built on the first call and shared by later ones, so callers get a reference to one constant
  // list. The category name is more than a label: the screen also uses it as the key of the fold
  // state.
  static const QList<UnitCategory> list{{
      QStringLiteral("All Units"),
      ui::IconKind::inventory,
      ui::ColorStyle::primary,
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

// Builds new categories and leaves the input as it was. For "gross" the one category comes back
// with four units: Great Gross, Gross, Ten Gross and Gross Yards. A single space is a real query
// too and finds names of several words, such as "Ten Gross".
QList<UnitCategory> UnitDictionary::filter(const QList<UnitCategory>& categories, const QString& query) {
  // QList copies share their data, so handing back the whole list costs little.
  if (query.isEmpty()) return categories;
  const QString q = query.toLower();
  QList<UnitCategory> out;
  for (const UnitCategory& c : categories) {
    // Name, icon and color are carried over with an empty unit list, so a filtered card has the
    // same head and still finds its fold state by name.
    UnitCategory kept{c.category, c.icon, c.color, {}};
    for (const Unit& u : c.units)
      if (u.name.toLower().contains(q) || u.symbol.toLower().contains(q)) kept.units << u;
    // A category without a match is dropped, so an empty result means no match anywhere; rebuild()
    // relies on that to show its message.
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

// Same two keys as toRecord(), in a form that can travel through a signal and the navigator's
// result. fromVariant() reads these keys back, so the two must change together.
QVariant UnitDictionary::toVariant(const Unit& unit) {
  return QVariantMap{{QStringLiteral("name"), unit.name}, {QStringLiteral("symbol"), unit.symbol}};
}

// An invalid or null value is how a page closed without a choice arrives here.
std::optional<Unit> UnitDictionary::fromVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const QVariantMap m = value.toMap();
  // A value that isn't a map turns into an empty map and stops here as well. A missing name is let
  // through and becomes an empty string.
  if (!m.contains(QStringLiteral("symbol"))) return std::nullopt;
  return Unit{m.value(QStringLiteral("name")).toString(), m.value(QStringLiteral("symbol")).toString()};
}

// ------------------------------------------------------------------- widgets

namespace {

const QColor kMuted = ui::Palette::textMuted;

// A tappable row or card head: flat, washed under the pointer, with the
// ripple of a tap.
class TapArea : public ui::TapSurface {
 public:
  // With the hover attribute Qt repaints the widget when the pointer enters or leaves; the wash in
  // paintEvent() depends on that.
  explicit TapArea(QWidget* parent) : TapSurface(ui::withOpacity(ui::Palette::chipText, 0.12), parent) {
    setAttribute(Qt::WA_Hover);
  }
  // The size follows the layout placed on the area; 100 by 48 serves while there is none.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 48); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
  // Set on a card's head, whose wash must follow the card's upper corners; left empty on unit
  // rows, which are plain rectangles.
  std::optional<qreal> topRadius;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    if (topRadius) {
      // Rounded at the top only: the card's corners.
      shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, *topRadius), *topRadius, *topRadius);
      // The rounded shape reaches one radius below the widget, so cutting it at the widget's edge
      // removes the lower curves. With a radius of 12 and a height of 60 the shape is 72 high and
      // its lower curves lie between 60 and 72.
      QPainterPath clip;
      clip.addRect(QRectF(rect()));
      shape = shape.intersected(clip);
    } else {
      shape.addRect(QRectF(rect()));
    }
    const QColor wash = ui::withOpacity(ui::Palette::chipText, 12 / 255.0);
    // The wash goes down first, so the focus mark and the ripple stay visible on top of it.
    if (underMouse()) p.fillPath(shape, wash);
    paintFocusMark(p, shape, wash);
    paintRipple(p, shape);
  }
};

// A rounded box that paints its own shadow inside the widget's bounds. The widget is therefore
// larger than the box, and a layout on it has to keep its content out of the shadow's margin.
class Card : public QWidget {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
  static constexpr int kShadow = 6;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box sits 2 pixels higher than centred, leaving more room below for a shadow shifted down
    // by 2. A widget of 100 by 60 gets a box of 88 by 48 at (6, 4).
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    ui::paintSoftShadow(p, box, ui::radius::xl, 6, QPointF(0, 2),
                        ui::withOpacity(ui::Palette::ink, 28 / 255.0));
    p.setPen(Qt::NoPen);
    p.setBrush(ui::ColorStyle::background100);
    p.drawRoundedRect(box, ui::radius::xl, ui::radius::xl);
  }
};

// A unit's code in a small pale blue chip with dark blue bold letters.
class Chip : public QLabel {
 public:
  Chip(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(ui::type::caption.weighted(QFont::Bold).font());
    setAlignment(Qt::AlignCenter);
    setContentsMargins(10, 3, 10, 3);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ui::Palette::chipText);
    setPalette(pal);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Palette::chipFill);
    p.drawRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
    // Qt allows one active painter on a widget, so this one must end before QLabel opens its own
    // to draw the text over the fill.
    p.end();
    QLabel::paintEvent(e);
  }
};

// A square of fixed size with an icon in its middle, on a pale disc of the same color when asked
// for.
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
    // Equal space on both sides: a badge of 88 with an icon of 80 leaves 4 at each edge.
    const qreal o = (width() - iconSize_) / 2.0;
    ui::paintIcon(p, icon_, QRectF(o, o, iconSize_, iconSize_), color_);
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
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::Palette::hover); }
};

// The key may hold placeholders: "@arg0" in it belongs to the entry "arg0" in the values.
ui::Text* makeText(const QString& key, const ui::TextStyle& style, const QColor& color, QWidget* parent,
                   const i18n::TranslationValues& values = {}) {
  auto* t = new ui::Text(key, values, parent);
  t->setTextStyle(style.font(), color);
  return t;
}

}  // namespace

// -------------------------------------------------------------------- screen

UnitDictionaryScreen::UnitDictionaryScreen(QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Unit Dictionary (UQC)"), parent) {
  setObjectName(QStringLiteral("UnitDictionaryScreen"));
  setTone(Tone::colored, kBarColor);
  setBodyColor(ui::ColorStyle::background200);
  setTitleCentred(true);
  addBackButton([this] { close(QVariant()); });

  // The search field on the bar's dark blue.
  auto* field = new QFrame;
  field->setObjectName(QStringLiteral("searchBox"));
  ui::setVariant(field, "searchBox");
  field->setFixedHeight(50);
  auto* frow = new QHBoxLayout(field);
  frow->setContentsMargins(14, 0, 6, 0);
  frow->setSpacing(10);
  frow->addWidget(new IconBadge(ui::IconKind::search, kMuted, ui::metrics::icon, 22, false, field));
  search_ = new QLineEdit(field);
  search_->setFrame(false);
  search_->setFont(ui::type::body.font());
  ui::setVariant(search_, "bare");
  QPalette sp = search_->palette();
  sp.setColor(QPalette::PlaceholderText, ui::Palette::textDisabled);
  search_->setPalette(sp);
  // The placeholder is set as an already translated string, so it has to be set again after each
  // language change.
  auto applyHint = [this] {
    search_->setPlaceholderText(
        ui::translate(QStringLiteral("Search units or UQC (e.g., KGS, Pieces, BAG)...")));
  };
  applyHint();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, applyHint);
  frow->addWidget(search_, 1);
  clear_ = new QToolButton(field);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  clear_->setCursor(Qt::PointingHandCursor);
  ui::setVariant(clear_, "barButton", "onLight");
  clear_->setIconSize(QSize(20, 20));
  clear_->setIcon(ui::makeIcon(ui::IconKind::close, kMuted, 20));
  clear_->setToolTip(ui::translate(QStringLiteral("Clear")));
  clear_->hide();
  // Clearing the field fires textChanged, which hides this button and rebuilds the list; focus
  // returns to the field so typing can go on.
  connect(clear_, &QToolButton::clicked, this, [this] {
    search_->clear();
    search_->setFocus();
  });
  frow->addWidget(clear_);
  setBarExtension(field);

  // The one place that changes query_: typing, the clear button and setQuery() all arrive here.
  // The query must be stored before rebuild(), which filters by it.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    query_ = text;
    clear_->setVisible(!text.isEmpty());
    rebuild();
  });

  // The field starts empty and has sent no change yet, so the first list is built by hand.
  rebuild();
}

// QLineEdit reports a change only when the text differs, so setting the same query again rebuilds
// nothing.
void UnitDictionaryScreen::setQuery(const QString& query) { search_->setText(query); }

// A category not yet in the map counts as open, so the first call folds it and the second opens
// it. The state is kept by name and outlives searches that hide the card.
void UnitDictionaryScreen::toggleCategory(const QString& category) {
  folded_[category] = !folded_.value(category, false);
  rebuild();
}

void UnitDictionaryScreen::choose(const Unit& unit) { close(UnitDictionary::toVariant(unit)); }

// The flag is set before the signal, so a slot that calls close() again, or a second tap, returns
// at once. The navigator is asked to remove the page only while it is the current one; elsewhere
// the signal alone carries the result.
void UnitDictionaryScreen::close(const QVariant& result) {
  if (closed_) return;
  closed_ = true;
  Q_EMIT finished(result);
  if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->remove(this, result);
}

// Without a navigator the caller gets the same answer as when the user goes back, plus a warning
// in the log. `from` serves to find the navigator and isn't touched after the wait.
QCoro::Task<std::optional<Unit>> UnitDictionaryScreen::open(QWidget* from) {
  ui::Navigator* nav = from ? ui::Navigator::of(from) : ui::Navigator::root();
  if (!nav) {
    qWarning() << "Unit dictionary: no navigator to open the screen on";
    co_return std::nullopt;
  }
  const QVariant result = co_await nav->push(new UnitDictionaryScreen);
  co_return UnitDictionary::fromVariant(result);
}

// Creates the whole content anew from query_ and folded_, so no row is ever updated in place.
// Widgets and pointers from an earlier build must not be kept across a call.
void UnitDictionaryScreen::rebuild() {
  shown_ = UnitDictionary::filter(UnitDictionary::categories(), query_);
  // Read before the swap and put back after it, so folding a card doesn't throw the user back to
  // the top.
  const int scrollY = scrollArea()->verticalScrollBar()->value();

  auto* list = new ui::FormColumn(nullptr, ui::metrics::listColumn);

  if (shown_.isEmpty()) {
    list->addSpacing(ui::space::huge);
    list->addWidget(new IconBadge(ui::IconKind::searchOff, ui::ColorStyle::text400, 88, 80, false, nullptr),
                    Qt::AlignHCenter);
    list->addSpacing(ui::space::m);
    auto* message = makeText(QStringLiteral("No units found for \"@arg0\""), ui::type::lead, kMuted, nullptr,
                             {{QStringLiteral("arg0"), query_}});
    message->setObjectName(QStringLiteral("noUnits"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    list->addWidget(message);
  }

  // The const view keeps the loop from detaching shown_, which shares its data with the dictionary
  // when the query is empty.
  for (const UnitCategory& category : std::as_const(shown_)) {
    auto* card = new Card(nullptr);
    card->setObjectName(QStringLiteral("categoryCard"));
    auto* ccol = new QVBoxLayout(card);
    // These margins repeat the inset of Card's paintEvent(), 6 at the sides, 4 above and 8 below;
    // change both together or content spills over the box.
    ccol->setContentsMargins(Card::kShadow, Card::kShadow - 2, Card::kShadow, Card::kShadow + 2);
    ccol->setSpacing(0);

    const bool folded = folded_.value(category.category, false);
    auto* head = new TapArea(card);
    head->setObjectName(QStringLiteral("categoryHead"));
    head->topRadius = ui::radius::xl;
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(ui::space::l, ui::space::m, ui::space::m, ui::space::m);
    hrow->setSpacing(14);
    hrow->addWidget(new IconBadge(category.icon, category.color, 44, ui::metrics::icon, true, head));
    auto* names = new QVBoxLayout;
    names->setSpacing(ui::space::xxs);
    names->addWidget(makeText(category.category, ui::type::bodyLarge.weighted(QFont::Bold),
                              ui::ColorStyle::text100, head));
    // Counts the units left by the search, not those in the dictionary: "gross" gives 4.
    auto* count =
        makeText(QStringLiteral("@arg0 available units"), ui::type::caption, ui::ColorStyle::text200, head,
                 {{QStringLiteral("arg0"), QString::number(category.units.size())}});
    count->setObjectName(QStringLiteral("unitCount"));
    names->addWidget(count);
    hrow->addLayout(names, 1);
    hrow->addWidget(new IconBadge(folded ? ui::IconKind::expandMore : ui::IconKind::expandLess, kMuted, 28,
                                  ui::metrics::icon, false, head));
    // A copy, because the action runs after this loop and rebuild() replaces the list that
    // `category` refers to.
    const QString name = category.category;
    // The card is rebuilt: not while its head is still handling the tap.
    head->setAction([this, name] { QTimer::singleShot(0, this, [this, name] { toggleCategory(name); }); });
    // Labels and badges let the mouse through, so a press on them lands on the head. This must
    // come after they are all added, as findChildren() sees just those present.
    for (QWidget* w : head->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    ccol->addWidget(head);

    if (!folded) {
      ccol->addWidget(new Divider(card));
      bool first = true;
      for (const Unit& unit : category.units) {
        // Lines go between rows and not after the last: 43 units get 42 of them.
        if (!first) {
          auto* line = new QHBoxLayout;
          line->setContentsMargins(ui::space::l, 0, ui::space::l, 0);
          line->addWidget(new Divider(card));
          ccol->addLayout(line);
        }
        first = false;
        auto* row = new TapArea(card);
        row->setObjectName(QStringLiteral("unitRow"));
        // The rows share one object name; this property tells them apart.
        row->setProperty("symbol", unit.symbol);
        auto* rrow = new QHBoxLayout(row);
        rrow->setContentsMargins(18, 10, ui::space::l, 10);
        rrow->addWidget(makeText(unit.name, ui::type::body, ui::ColorStyle::text100, row), 1);
        rrow->addWidget(new Chip(ui::translate(unit.symbol), row));
        for (QWidget* w : row->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The unit is captured by value, so the row doesn't depend on shown_ staying as it is.
        row->setAction([this, unit] { choose(unit); });
        ccol->addWidget(row);
      }
      ccol->addSpacing(ui::space::xs);
    }
    list->addWidget(card);
    list->addSpacing(ui::space::s);
  }

  // Swap the content in one step (the old rows go with their widget).
  setBody(list);
  scrollArea()->verticalScrollBar()->setValue(scrollY);
}

}  // namespace capture
