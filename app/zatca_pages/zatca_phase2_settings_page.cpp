/*
 * Shows and drives the set-up of ZATCA phase 2 for one of three environments at a time. _load()
 * reads the stored state, build() lays out the form once, and refresh() derives texts, marks and
 * enabled states from environment_, status_, vatMismatch_ and busy_. Saving, onboarding,
 * processing and reset go through run(), which admits one action at a time, rereads the status and
 * reports the result. Changing the environment has its own path, because it may have to undo a
 * half-finished switch. The page can be deleted during a wait, so coroutines that use it
 * afterwards test a QPointer first.
 */
#include <app/zatca_pages/zatca_phase2_settings_page.h>

#include <app/i18n/app_locale.h>
#include <app/platform/tasks.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/users/account_record.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <app/zatca/zatca_secure_store.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSysInfo>
#include <QUuid>
#include <QVBoxLayout>

#include <QCoroFuture>
#include <QCoroSignal>

#include <array>
#include <exception>
#include <stdexcept>

namespace zatca {

namespace {

using Env = ZatcaEnvironment;
// build() makes the segments in this order and segment() finds them by int(environment), so the
// order must agree with the numeric values of the enum.
constexpr std::array<Env, 3> kEnvironments{Env::sandbox, Env::simulation, Env::production};

const QString kSandboxOtpText = QString::fromLatin1(kSandboxOtp);
const QString kSandboxVat = QString::fromLatin1(kSandboxVatNumber);

// The configuration's keys, in the order of ZatcaPhase2Config.
const QStringList& configKeys() {
  // These names serve both as JSON keys for ZatcaPhase2Config and as keys of fields_, so a key
  // added here needs a field in build(), or config() sends an empty text for it.
  static const QStringList keys{
      "sellerName", "vatNumber", "crn",      "egsUuid", "deviceId",   "branchName",        "industry",
      "street",     "building",  "district", "city",    "postalCode", "plotIdentification"};
  return keys;
}

// Holds the untranslated source texts of one environment; translation happens when they are shown.
// The sandbox notice is the one text with an @arg0 placeholder, which refresh() fills with the
// test VAT number.
struct EnvironmentTexts {
  const char* name;
  const char* scope;
  const char* segment;
  const char* help;
  const char* banner;
  const char* notice;
  const char* otpHelp;
  const char* complianceButton;
  const char* productionButton;
  const char* complianceDone;
  const char* productionDone;
  const char* step2;
  const char* step4;
};

const EnvironmentTexts& textsOf(Env e) {
  static const EnvironmentTexts sandbox{"Developer Sandbox",
                                        "developer sandbox",
                                        "Sandbox",
                                        "Public test mode: uses ZATCA\u2019s fixed developer VAT.",
                                        "FATOORA integration testing",
                                        "DEVELOPER SANDBOX: public testing uses the fixed test VAT @arg0. "
                                        "Choose Simulation to test your own VAT.",
                                        "The ZATCA developer sandbox uses 907418.",
                                        "Generate sandbox test CSID (local only)",
                                        "Issue sandbox test production CSID",
                                        "Developer Sandbox test CSID issued and stored on this device.",
                                        "Developer Sandbox test production CSID issued.",
                                        "Sandbox test CSID (local only)",
                                        "Sandbox test production CSID (local only)"};
  static const EnvironmentTexts simulation{
      "Simulation",
      "FATOORA Simulation account",
      "VAT Test",
      "Account-linked test mode: use your VAT and a FATOORA Simulation OTP.",
      "FATOORA integration testing",
      "FATOORA SIMULATION: safely test with your own VAT using an OTP generated in the Simulation portal. "
      "Nothing is submitted to Production.",
      "Generate an OTP in the FATOORA Simulation portal.",
      "Generate Simulation compliance CSID",
      "Issue Simulation production CSID",
      "Simulation compliance CSID issued for your VAT. The next test sale will complete compliance and allow "
      "a "
      "Simulation production CSID.",
      "Simulation production CSID issued. New invoices will be sent only to Simulation.",
      "Sandbox test CSID (local only)",
      "Sandbox test production CSID (local only)"};
  static const EnvironmentTexts production{
      "Production",
      "ZATCA account",
      "Live",
      "Account-linked live mode: use the OTP from your FATOORA portal.",
      "FATOORA production integration",
      "ZATCA ACCOUNT: use an OTP generated in your FATOORA portal. Accepted invoices are live submissions.",
      "Generate a one-time password in the FATOORA portal for this device.",
      "Generate account compliance CSID",
      "Issue account production CSID",
      "Production compliance CSID issued for this ZATCA account. The next sale will complete compliance and "
      "request the production CSID.",
      "Production CSID issued for this ZATCA account. New simplified invoices will be reported live.",
      "Account compliance CSID",
      "Account production CSID"};
  // Whatever is neither production nor simulation gets the sandbox texts.
  return e == Env::production ? production : e == Env::simulation ? simulation : sandbox;
}

// The literals contain characters outside ASCII, such as the curly apostrophe in the sandbox help,
// so they must be read as UTF-8 and not as Latin-1.
QString tx(const char* text) { return QString::fromUtf8(text); }

// The page's texts use a single placeholder, @arg0; this makes the value map for it.
i18n::TranslationValues arg(const QString& value) { return {{QStringLiteral("arg0"), value}}; }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A one-line failure of the page's own (a validation), shown without a
// type name in front.
class PageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

// ---------------------------------------------------------------- widgets

// One segment of the environment selector.
class EnvironmentSegment : public ui::TapSurface {
 public:
  // The label is kept untranslated and translated when painted, so a repaint is enough after a
  // language change. first and last mean the place in reading order, not left and right.
  EnvironmentSegment(QString label, bool first, bool last)
      : TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.15)),
        label_(std::move(label)),
        first_(first),
        last_(last) {
    setMinimumHeight(ui::metrics::barButton + ui::space::xs);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Changes only the look. Which environment is active is decided by the page, whose refresh()
  // calls this for each segment.
  void setSelected(bool selected) {
    selected_ = selected;
    update();
  }
  bool isSelected() const { return selected_; }
  QString shownLabel() const { return ui::translate(label_); }
  QSize sizeHint() const override { return {120, ui::metrics::barButton + ui::space::xs}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, because the outline is drawn centred on the path: it stays inside the
    // widget and falls on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The outer corners are round, the inner ones square; in a mirrored row
    // the first segment stands at the right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The sandbox segment is first_, for example: its left corners are round in a left-to-right
    // row and its right corners in a mirrored one. The middle segment has neither flag and stays
    // square.
    const bool roundLeft = rtl ? last_ : first_;
    const bool roundRight = rtl ? first_ : last_;
    QPainterPath shape;
    const qreal k = ui::radius::m;
    // The path runs clockwise from the top left. Each straight edge stops k short of a round
    // corner, and quadTo() bends round it with the corner itself as the control point; at a square
    // corner the edges simply meet.
    shape.moveTo(r.left() + (roundLeft ? k : 0), r.top());
    shape.lineTo(r.right() - (roundRight ? k : 0), r.top());
    if (roundRight) shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + k));
    shape.lineTo(r.right(), r.bottom() - (roundRight ? k : 0));
    if (roundRight) shape.quadTo(r.bottomRight(), QPointF(r.right() - k, r.bottom()));
    shape.lineTo(r.left() + (roundLeft ? k : 0), r.bottom());
    if (roundLeft) shape.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - k));
    shape.lineTo(r.left(), r.top() + (roundLeft ? k : 0));
    if (roundLeft) shape.quadTo(r.topLeft(), QPointF(r.left() + k, r.top()));
    shape.closeSubpath();
    const QColor edge = isEnabled() ? ui::ColorStyle::primary : ui::Palette::textDisabled;
    p.fillPath(shape, selected_ ? ui::Palette::choiceWash : ui::ColorStyle::background100);
    p.setPen(QPen(edge, ui::metrics::hairline));
    p.drawPath(shape);
    p.setFont(selected_ ? ui::type::bodyStrong.font() : ui::type::body.font());
    p.setPen(isEnabled() ? (selected_ ? ui::ColorStyle::text100 : ui::ColorStyle::text200)
                         : ui::Palette::textDisabled);
    QString text = shownLabel();
    if (selected_) text = QStringLiteral("\u2713 ") + text;
    p.drawText(rect(), Qt::AlignCenter, text);
    // Painted last, so the ripple lies over both the fill and the label.
    paintRipple(p, shape);
  }

 private:
  QString label_;
  bool first_, last_;
  bool selected_ = false;
};

// The processing switch: a track with a knob, on at the end side.
class ProcessingSwitch : public ui::TapSurface {
 public:
  ProcessingSwitch() : TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.15)) {
    setFixedSize(52, 32);
    setCursor(Qt::PointingHandCursor);
  }
  // A tap does not call this. The tap starts _setProcessing(), and the knob moves when refresh()
  // passes in the status read back from the store.
  void setOn(bool on) {
    on_ = on;
    update();
  }
  bool isOn() const { return on_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Of the fixed 52 by 32 pixels the track takes 48 by 20, so half its height, 10, makes the
    // ends fully round.
    const QRectF track = QRectF(rect()).adjusted(2, 6, -2, -6);
    const QColor on =
        isEnabled() ? ui::Palette::messageSuccess : ui::withOpacity(ui::Palette::messageSuccess, 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? on : ui::Palette::divider);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On in a left-to-right layout puts the knob at the right, and so does off in a mirrored one;
    // the other two cases put it at the left.
    const bool atRight = on_ != rtl;
    const qreal d = height() - 8;
    // d is 32 - 8 = 24. The knob starts at x = 2 on the left or 52 - 24 - 2 = 26 on the right, and
    // stands out 2 pixels above and below the track.
    const QRectF knob(atRight ? width() - d - 2 : 2, 4, d, d);
    p.setBrush(isEnabled() ? ui::ColorStyle::background100 : ui::ColorStyle::background200);
    p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p.drawEllipse(knob);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    paintRipple(p, shape);
  }

 private:
  bool on_ = false;
};

// One step of the integration status: a check mark or an empty circle, and
// its text.
class StepRow : public QWidget {
 public:
  explicit StepRow(QWidget* parent = nullptr) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row_ = row;
    // placeMark() writes the margins through row_, so it can run only after row_ has been set.
    placeMark();
    text_ = new ui::Text(this);
    text_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text100);
    text_->setSoftWrap(true);
    row->addWidget(text_, 1);
  }
  void set(const QString& text, const i18n::TranslationValues& values, bool done) {
    done_ = done;
    text_->setText(text, values);
    update();
  }
  bool isDone() const { return done_; }
  ui::Text* text() const { return text_; }

 protected:
  void changeEvent(QEvent* event) override {
    // The direction can change after construction. The margin kept free for the mark must then
    // move to the other side, or the text would run under the mark.
    if (event->type() == QEvent::LayoutDirectionChange) placeMark();
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // One pixel in from the start side, inside the room that placeMark() keeps free.
    const qreal x = rtl ? width() - kMark - 1 : 1;
    const QRectF mark(x, (height() - kMark) / 2.0, kMark - 2, kMark - 2);
    if (done_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::Palette::messageSuccess);
      p.drawEllipse(mark);
      QPen tick(ui::ColorStyle::background100, 2.0);
      tick.setCapStyle(Qt::RoundCap);
      tick.setJoinStyle(Qt::RoundJoin);
      p.setPen(tick);
      const QPointF c = mark.center();
      // The tick is measured in quarters of the mark's width. It reaches 1.4 quarters to each side
      // of the centre, so it spans 2.8 / 4 = 70 % of the circle and grows with the icon size.
      const qreal u = mark.width() / 4;
      const QPolygonF tickLine{QPointF(c.x() - 1.4 * u, c.y()), QPointF(c.x() - 0.3 * u, c.y() + u),
                               QPointF(c.x() + 1.4 * u, c.y() - u)};
      p.drawPolyline(tickLine);
    } else {
      p.setPen(QPen(ui::ColorStyle::text400, 1.5));
      p.setBrush(Qt::NoBrush);
      // One pixel inwards, which leaves room for the outer half (0.75) of the 1.5 pixel pen.
      p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
  }

 private:
  // Room for the mark at the start side, whichever side that is.
  void placeMark() {
    // The icon's width plus a gap is reserved as a layout margin. The mark is painted and is no
    // child widget, so the layout would not make room for it by itself.
    const int room = kMark + ui::space::m;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    row_->setContentsMargins(rtl ? 0 : room, ui::space::xs, rtl ? room : 0, ui::space::xs);
  }

  static constexpr int kMark = ui::metrics::icon;
  QHBoxLayout* row_ = nullptr;
  ui::Text* text_ = nullptr;
  bool done_ = false;
};

// A notice: a rounded wash with its text in the notice's colour.
class NoticeBox : public QWidget {
 public:
  explicit NoticeBox(QWidget* parent = nullptr) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
    text_ = new ui::Text(this);
    text_->setSoftWrap(true);
    column->addWidget(text_);
  }
  // One colour serves the text and, at 35 % opacity, the border. The box paints the border and the
  // wash itself, hence the update() besides the new text.
  void set(const QString& text, const i18n::TranslationValues& values, const QColor& colour,
           const QColor& wash, bool strong = false) {
    colour_ = colour;
    wash_ = wash;
    text_->setTextStyle(strong ? ui::type::bodyStrong.font() : ui::type::body.font(), colour);
    text_->setText(text, values);
    update();
  }
  ui::Text* text() const { return text_; }
  const QColor& colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withOpacity(colour_, 0.35), ui::metrics::hairline));
    p.setBrush(wash_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
  }

 private:
  ui::Text* text_ = nullptr;
  QColor colour_ = ui::ColorStyle::text100;
  QColor wash_ = ui::ColorStyle::background200;
};

namespace {

// The banner's QR symbol: three finder squares and a few modules.
class QrSymbol : public QWidget {
 public:
  QrSymbol() { setFixedSize(56, 56); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::ColorStyle::background100);
    p.drawRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
    // 56 / 14 gives a module of 4 pixels. The pattern fills modules 2 to 12 in both directions,
    // which leaves a quiet edge of 2 modules, or 8 pixels.
    const qreal u = width() / 14.0;
    p.setBrush(ui::ColorStyle::text100);
    // Draws three nested squares of 4, 2.4 and 1.2 modules. The offsets centre them: (4 - 2.4) / 2
    // = 0.8 and (4 - 1.2) / 2 = 1.4.
    auto finder = [&](qreal x, qreal y) {
      p.setBrush(ui::ColorStyle::text100);
      p.drawRect(QRectF(x * u, y * u, 4 * u, 4 * u));
      p.setBrush(ui::ColorStyle::background100);
      p.drawRect(QRectF((x + 0.8) * u, (y + 0.8) * u, 2.4 * u, 2.4 * u));
      p.setBrush(ui::ColorStyle::text100);
      p.drawRect(QRectF((x + 1.4) * u, (y + 1.4) * u, 1.2 * u, 1.2 * u));
    };
    finder(2, 2);
    finder(8, 2);
    finder(2, 8);
    p.setBrush(ui::ColorStyle::text100);
    // Positions in modules, from 8 to 11 in both directions, which is the corner that the three
    // finder squares leave free. The pattern is fixed decoration and encodes nothing.
    const int modules[][2] = {{8, 8}, {10, 8}, {9, 9}, {11, 10}, {8, 11}, {10, 11}, {11, 8}, {9, 11}};
    for (const auto& m : modules) p.drawRect(QRectF(m[0] * u, m[1] * u, u, u));
  }
};

// The banner over the form: the QR symbol, a title and the line below it.
class Banner : public QWidget {
 public:
  // Hands the two text widgets back through the pointers so that refresh() can fill them later.
  // They stay children of the banner, and the page must not delete them.
  Banner(ui::Text** title, ui::Text** line) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
    row->setSpacing(ui::space::l);
    row->addWidget(new QrSymbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(ui::space::xs);
    *title = new ui::Text(this);
    (*title)->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::background100);
    (*title)->setSoftWrap(true);
    *line = new ui::Text(this);
    (*line)->setTextStyle(ui::type::caption.font(), ui::ColorStyle::background100);
    (*line)->setSoftWrap(true);
    column->addWidget(*title);
    column->addWidget(*line);
    row->addLayout(column, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Palette::displayBar);
    p.drawRoundedRect(QRectF(rect()), ui::radius::xl, ui::radius::xl);
  }
};

// The colour is also kept as a dynamic property, because enable() paints over it with grey and
// needs it to restore the button.
ui::PrimaryButton* wideButton(const QColor& colour, const QString& objectName) {
  auto* b = new ui::PrimaryButton(colour, ui::metrics::formButton);
  b->setObjectName(objectName);
  b->setProperty("enabledColour", colour);
  return b;
}

// A wide button that cannot be used now is drawn grey.
void enable(ui::PrimaryButton* button, bool enabled) {
  // Expects a button made by wideButton(); without its enabledColour property an enabled button
  // would be given an invalid colour.
  button->setEnabled(enabled);
  button->setBackgroundColor(enabled ? button->property("enabledColour").value<QColor>()
                                     : ui::Palette::textDisabled);
}

}  // namespace

// ---------------------------------------------------------------- the page

ZatcaPhase2SettingsPage::ZatcaPhase2SettingsPage(store::Record account, QWidget* parent)
    : PageScaffold(QStringLiteral("ZATCA Phase 2 · @arg0"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("zatcaPhase2SettingsPage"));
  addBackButton();
  // environment_ still has its initial value here; refresh() sets the title again once _load() has
  // found the stored environment.
  title()->setText(QStringLiteral("ZATCA Phase 2 · @arg0"),
                   arg(ui::translate(environmentName(environment_))));
  // The base class is named on purpose: the page's own setBusy() sets busy_ and calls refresh()
  // instead. _load() ends this busy state through the same base method.
  PageScaffold::setBusy(true);
  // The environment's name is filled into several texts: fill it again in
  // the new language.
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { refresh(); });
  // A constructor cannot wait, so the page appears first and is filled when the reads finish. A
  // language change before that is harmless, since refresh() stops after the title while the form
  // is not built.
  platform::fireAndForget(_load(), QStringLiteral("ZATCA settings load"));
}

ZatcaPhase2SettingsPage::~ZatcaPhase2SettingsPage() = default;

QString ZatcaPhase2SettingsPage::environmentName(ZatcaEnvironment environment) {
  return tx(textsOf(environment).name);
}

QString ZatcaPhase2SettingsPage::csidScope(ZatcaEnvironment environment) {
  return tx(textsOf(environment).scope);
}

EnvironmentSegment* ZatcaPhase2SettingsPage::segment(ZatcaEnvironment environment) const {
  // Before build() the list is empty, so the answer is null for every environment.
  const int at = int(environment);
  return at < segments_.size() ? segments_[at] : nullptr;
}

QWidget* ZatcaPhase2SettingsPage::processingSwitch() const { return switch_; }

// Answers false until build() has made the switch.
bool ZatcaPhase2SettingsPage::processingOn() const { return switch_ && switch_->isOn(); }

QWidget* ZatcaPhase2SettingsPage::mismatchNotice() const { return mismatch_; }

// In the order of the steps_ list; empty before build().
QList<bool> ZatcaPhase2SettingsPage::stepsDone() const {
  QList<bool> out;
  for (const StepRow* row : steps_) out << row->isDone();
  return out;
}

QString ZatcaPhase2SettingsPage::value(const QString& key) const {
  // A key without a field yields a null pointer from the map and thus an empty text.
  const ui::CustomTextFromField* f = fields_.value(key);
  return f ? f->text().trimmed() : QString();
}

// Keeps ASCII digits and drops the rest, so "3 000-12" becomes "300012". Digits of other scripts
// are dropped too, not converted.
QString ZatcaPhase2SettingsPage::digits(const QString& value) {
  QString out;
  for (const QChar c : value)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  return out;
}

// Goes through JSON so that the mapping from key to member stays in fromJson(). The VAT number and
// postal code are then cut to bare digits, the same form that validate() checks, so what was
// checked is what is stored.
ZatcaPhase2Config ZatcaPhase2SettingsPage::config() const {
  store::Record json = store::Record::object();
  for (const QString& key : configKeys()) json[key.toStdString()] = value(key).toStdString();
  ZatcaPhase2Config c = ZatcaPhase2Config::fromJson(json);
  c.vatNumber = digits(c.vatNumber);
  c.postalCode = digits(c.postalCode);
  return c;
}

// _load() passes false, because no field exists yet and the values need somewhere to live until
// build(). _changeEnvironment() passes true, so a key unknown to the form adds no stray widget.
void ZatcaPhase2SettingsPage::writeValues(const store::Record& values, bool onlyExisting) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    // A null value empties the field.
    const QString text = it.value().is_null() ? QString() : QString::fromStdString(store::textOf(it.value()));
    if (ui::CustomTextFromField* f = fields_.value(key)) {
      f->setText(text);
    } else if (!onlyExisting) {
      // A field made before the form is laid out; build() places it.
      auto* made = new ui::CustomTextFromField(QString(), false, this);
      made->setText(text);
      made->hide();
      fields_.insert(key, made);
    }
  }
}

QCoro::Task<> ZatcaPhase2SettingsPage::_load() {
  // Turns null when the page is destroyed during a wait. Locals live on in the coroutine's frame,
  // but members do not, so each use of a member after a co_await comes behind a test of self.
  QPointer<ZatcaPhase2SettingsPage> self(this);
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await reading;
  if (!self) co_return;
  store::Record company = store::Record::object();
  // A profile that cannot be read is not reported. company stays an empty object, and the defaults
  // taken from it below come out blank.
  if (!profile.failed && profile.value.ok() && profile.value.value && profile.value.value->is_object())
    company = *profile.value.value;
  try {
    auto loadingEnvironment = ZatcaSecureStore::loadEnvironment();
    Env environment = co_await loadingEnvironment;
    if (!self) co_return;
    auto loadingConfig = ZatcaSecureStore::loadConfig(environment);
    std::optional<ZatcaPhase2Config> saved = co_await loadingConfig;
    if (!self) co_return;
    // The configuration already read stays in hand, so the form shows the same values, now under
    // the simulation.
    if (environment == Env::sandbox && saved && saved->vatNumber != kSandboxVat) {
      // A sandbox holding the owner's own VAT number belongs to the
      // simulation; the sandbox copy stays.
      environment = Env::simulation;
      auto storing = ZatcaSecureStore::setEnvironment(environment);
      co_await storing;
      auto copying = ZatcaSecureStore::saveConfig(*saved, environment);
      co_await copying;
      if (!self) co_return;
    }
    // Assigned only after the reads and the possible move succeeded; if one of them throws, the
    // member keeps its initial value.
    environment_ = environment;
    store::Record values;
    if (saved) {
      values = saved->toJson();
    } else {
      const QString name = store::text(company, "name");
      // Nothing is stored yet for this environment, so a first proposal is made from the company
      // profile. It exists only in the form until it is saved.
      values = store::Record::object();
      values["sellerName"] = name.toStdString();
      // The sandbox takes its fixed test number. The other environments take taxNo, or vatNumber
      // when taxNo is null or missing, stripped to digits.
      QString vat = kSandboxVat;
      if (environment != Env::sandbox)
        vat = digits(store::isNullOrMissing(company, "taxNo") ? store::text(company, "vatNumber")
                                                              : store::text(company, "taxNo"));
      values["vatNumber"] = vat.toStdString();
      values["crn"] = "";
      // A fresh identifier is drawn each time the page opens without a stored configuration; once
      // one is stored, its identifier is reused.
      values["egsUuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      values["deviceId"] = (QStringLiteral("OrbayREST-") + QSysInfo::machineHostName()).toStdString();
      values["branchName"] = (name.isEmpty() ? QStringLiteral("Main Branch") : name).toStdString();
      values["industry"] = "Restaurant and food services";
      values["street"] = store::text(company, "address").toStdString();
      // Blank for the owner to fill in. validate() later insists on all of these except
      // plotIdentification.
      for (const char* k : {"building", "district", "city", "postalCode", "plotIdentification"})
        values[k] = "";
    }
    // Must come before the VAT comparison below, which reads the number back from the field. With
    // false it creates the fields that build() places later.
    writeValues(values, false);
    auto reading2 = ZatcaSecureStore::status(environment_);
    const ZatcaPhase2Status status = co_await reading2;
    if (!self) co_return;
    status_ = status;
    auto readingVat = ZatcaSecureStore::loadCredentialVat(environment_);
    const std::optional<QString> credentialVat = co_await readingVat;
    if (!self) co_return;
    // True when a compliance certificate exists but its VAT number is unknown or differs from the
    // one in the form. Without a certificate there is nothing to contradict, so the answer is
    // false.
    vatMismatch_ =
        status.hasCompliance && (!credentialVat || *credentialVat != value(QStringLiteral("vatNumber")));
    if (otp_) otp_->setText(environment_ == Env::sandbox ? kSandboxOtpText : QString());
  } catch (const std::exception& e) {
    if (!self) co_return;
    show(ui::translate(QStringLiteral("Could not read secure ZATCA settings: @arg0"), arg(errorText(e))),
         true);
  }
  if (!self) co_return;
  // Reached after a failed read as well, so the page does not stay busy: build() makes the fields
  // that are still missing, and refresh() falls back to a default status.
  loading_ = false;
  build();
  if (otp_ && !status_) otp_->setText(environment_ == Env::sandbox ? kSandboxOtpText : QString());
  PageScaffold::setBusy(false);
  refresh();
}

void ZatcaPhase2SettingsPage::build() {
  // The form is laid out once. Later changes go through refresh(), which sets the existing widgets
  // anew.
  if (built_) return;
  built_ = true;
  ui::FormColumn* f = form();

  f->addWidget(new Banner(&bannerTitle_, &bannerLine_));
  f->addSpacing(ui::space::xl);

  f->addHeading(QStringLiteral("ZATCA server"));
  auto* selector = new QWidget;
  auto* row = new QHBoxLayout(selector);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const Env e : kEnvironments) {
    // The first and last flags name the two ends of kEnvironments; if its order changes, these two
    // must change with it or the wrong corners are rounded.
    auto* s = new EnvironmentSegment(tx(textsOf(e).segment), e == Env::sandbox, e == Env::production);
    s->setObjectName(QStringLiteral("segment_") + wireName(e));
    // e is captured by value because the loop variable is gone when the tap comes. A tap on the
    // environment already shown is ignored by _changeEnvironment().
    s->setAction(
        [this, e] { platform::fireAndForget(_changeEnvironment(e), QStringLiteral("ZATCA environment")); });
    segments_ << s;
    row->addWidget(s, 1);
  }
  f->addWidget(selector);
  f->addSpacing(ui::space::s);
  selectorHelp_ = new ui::Text;
  selectorHelp_->setSoftWrap(true);
  f->addWidget(selectorHelp_);
  f->addSpacing(ui::space::xl);

  f->addHeading(QStringLiteral("Integration status"));
  // refresh() addresses the steps by their index, 0 to 4, so this count and the calls there belong
  // together.
  for (int i = 0; i < 5; ++i) {
    auto* step = new StepRow;
    steps_ << step;
    f->addWidget(step);
  }
  f->addSpacing(ui::space::xl);

  struct FieldRow {
    const char* key;
    const char* label;
  };
  auto addFields = [&](std::initializer_list<FieldRow> rows) {
    for (const FieldRow& entry : rows) {
      const QString key = QString::fromLatin1(entry.key);
      // A field that writeValues() made before the layout existed is reused with its text;
      // otherwise an empty one is made.
      ui::CustomTextFromField* field = fields_.value(key);
      if (!field) {
        field = new ui::CustomTextFromField(QString(), false);
        fields_.insert(key, field);
      }
      // Takes the field away from the page before the form adopts it. setParent() leaves a widget
      // hidden, and writeValues() had hidden it too, so show() has to follow.
      field->setParent(nullptr);
      field->show();
      field->setObjectName(QStringLiteral("field_") + key);
      // The group carries the hint and the error line of the field. validate() walks this map, so
      // a field registered here is checked when a rule names its key.
      groups_.insert(key, f->addField(QString::fromUtf8(entry.label), field));
    }
  };
  f->addHeading(QStringLiteral("Taxpayer & device"));
  addFields({{"sellerName", "Legal seller name"},
             {"vatNumber", "VAT registration number"},
             {"crn", "Commercial registration number"},
             {"egsUuid", "EGS UUID"},
             {"deviceId", "Taxpayer-provided device ID"},
             {"branchName", "Branch name"},
             {"industry", "Branch industry"}});
  ui::CustomTextFromField* vat = fields_.value(QStringLiteral("vatNumber"));
  vat->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  // The limit and the validator guide typing. Text set by the program does not pass the validator,
  // which is one reason why config() and validate() still reduce the number to digits.
  vat->lineEdit()->setMaxLength(15);
  vat->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), vat->lineEdit()));
  // The identifier comes from _load() and is not for typing, so it reaches config() as it was
  // generated or stored.
  fields_.value(QStringLiteral("egsUuid"))->lineEdit()->setReadOnly(true);
  fields_.value(QStringLiteral("egsUuid"))->setEnabled(false);

  f->addHeading(QStringLiteral("Registered branch address"));
  addFields({{"street", "Street"},
             {"building", "Building number"},
             {"plotIdentification", "Plot ID (optional)"},
             {"district", "District"},
             {"city", "City"},
             {"postalCode", "Postal code"}});
  fields_.value(QStringLiteral("postalCode"))->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  save_ = wideButton(ui::ColorStyle::primary, QStringLiteral("saveDetails"));
  save_->setLabel(QStringLiteral("Save details securely"));
  save_->setAction([this] { platform::fireAndForget(_save(), QStringLiteral("ZATCA settings save")); });
  f->addWidget(save_);
  f->addSpacing(ui::space::xl);

  // The placeholder stays unfilled here; refresh() supplies the environment's name, here and in
  // the other texts that contain @arg0.
  onboardingHeading_ = f->addHeading(QStringLiteral("@arg0 onboarding"));
  notice_ = new NoticeBox;
  notice_->setObjectName(QStringLiteral("onboardingNotice"));
  f->addWidget(notice_);
  f->addSpacing(ui::space::s);
  mismatch_ = new NoticeBox;
  mismatch_->setObjectName(QStringLiteral("vatMismatchNotice"));
  // This text does not depend on the environment, so it is set once and refresh() only shows or
  // hides the box.
  mismatch_->set(
      QStringLiteral("The saved VAT number does not match the existing certificate. Re-onboard this "
                     "device below before creating another invoice."),
      {}, ui::Palette::checkoutExcess, ui::Palette::noticeWash);
  f->addWidget(mismatch_);
  f->addSpacing(ui::space::s);
  connect_ = wideButton(ui::ColorStyle::information, QStringLiteral("connectAccount"));
  connect_->setLabel(QStringLiteral("Connect this device to my ZATCA account"));
  // Takes the same path as the production segment, including the confirmation dialog.
  connect_->setAction([this] {
    platform::fireAndForget(_changeEnvironment(Env::production), QStringLiteral("ZATCA environment"));
  });
  f->addWidget(connect_);
  f->addSpacing(ui::space::m);

  otp_ = new ui::CustomTextFromField(QString(), false);
  otp_->setObjectName(QStringLiteral("field_otp"));
  otp_->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  otpGroup_ = f->addField(QStringLiteral("@arg0 OTP"), otp_);
  // _load() calls build() after it has settled environment_, so the sandbox code can be filled in
  // here; the other environments start with an empty field.
  if (otp_->text().isEmpty() && environment_ == Env::sandbox) otp_->setText(kSandboxOtpText);

  compliance_ = wideButton(ui::ColorStyle::primary, QStringLiteral("requestCompliance"));
  compliance_->setAction(
      [this] { platform::fireAndForget(_requestCompliance(), QStringLiteral("ZATCA compliance")); });
  f->addWidget(compliance_);
  f->addSpacing(ui::space::s);
  production_ = wideButton(ui::ColorStyle::information, QStringLiteral("issueProduction"));
  production_->setAction(
      [this] { platform::fireAndForget(_issueProduction(), QStringLiteral("ZATCA production CSID")); });
  f->addWidget(production_);
  f->addSpacing(ui::space::l);

  switch_ = new ProcessingSwitch;
  switch_->setObjectName(QStringLiteral("processingSwitch"));
  // Asks for the opposite of what is shown. The switch itself stays put until the store has
  // accepted the change and the status has been read again.
  switch_->setAction([this] {
    platform::fireAndForget(_setProcessing(!switch_->isOn()), QStringLiteral("ZATCA processing"));
  });
  switchLabel_ = f->addRow(QStringLiteral("Process new sales in @arg0"), switch_);
  auto* switchHelp =
      new ui::Text(QStringLiteral("The first invoice is compliance-checked. After the production "
                                  "CSID, every new invoice is automatically reported."));
  switchHelp->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  switchHelp->setSoftWrap(true);
  f->addWidget(switchHelp);
  f->addSpacing(ui::space::xl);

  reset_ = ui::DialogBox::textAction(QStringLiteral("Reset @arg0 identity and invoice chain"), -1,
                                     ui::ColorStyle::error);
  reset_->setObjectName(QStringLiteral("resetIdentity"));
  connect(reset_, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_confirmReset(), QStringLiteral("ZATCA reset")); });
  f->addWidget(reset_, Qt::AlignHCenter);
  f->addSpacing(ui::space::xl);
}

// Derives what the page shows from its members and changes none of them, so it can be called at
// any time and any number of times. Code that alters environment_, status_, vatMismatch_ or busy_
// has to let it run afterwards, usually through setBusy().
void ZatcaPhase2SettingsPage::refresh() {
  const EnvironmentTexts& t = textsOf(environment_);
  const QString name = ui::translate(tx(t.name));
  title()->setText(QStringLiteral("ZATCA Phase 2 · @arg0"), arg(name));
  // Before build() only the title exists; the pointers used below are still null.
  if (!built_) return;
  const bool production = environment_ == Env::production;
  bannerTitle_->setText(tx(t.banner));
  bannerLine_->setText(
      QStringLiteral("@arg0 · signed UBL 2.1 · 9-tag QR · ICV/PIH chain · simplified invoice "
                     "reporting"),
      arg(name));
  for (const Env e : kEnvironments) {
    // The mark follows environment_, not the tap, so a refused or failed switch leaves the old
    // segment marked.
    segment(e)->setSelected(e == environment_);
    segment(e)->setEnabled(!busy_);
  }
  selectorHelp_->setText(tx(t.help));
  selectorHelp_->setTextStyle(production ? ui::type::bodyStrong.font() : ui::type::caption.font(),
                              production ? ui::ColorStyle::error : ui::ColorStyle::text200);

  // No status has been read yet, or reading it failed: a default one stands in, so the code below
  // needs no separate case.
  const ZatcaPhase2Status s = status_.value_or(ZatcaPhase2Status{});
  steps_[0]->set(QStringLiteral("Business configuration"), {}, s.hasConfig);
  // With a VAT mismatch the certificates belong to another number, so steps 2 and 4 lose their
  // check marks even though the certificates are still stored.
  steps_[1]->set(tx(t.step2), {}, s.hasCompliance && !vatMismatch_);
  steps_[2]->set(QStringLiteral("Invoice validated (ICV @arg0)"), arg(QString::number(s.icv)), s.icv > 0);
  steps_[3]->set(tx(t.step4), {}, s.hasProduction && !vatMismatch_);
  steps_[4]->set(QStringLiteral("Automatic @arg0 processing"), arg(name), s.enabled);

  ui::CustomTextFromField* vat = fields_.value(QStringLiteral("vatNumber"));
  const bool sandbox = environment_ == Env::sandbox;
  // The sandbox works with one fixed VAT number, so the field is locked there and opened again for
  // the other environments.
  vat->lineEdit()->setReadOnly(sandbox);
  vat->setEnabled(!sandbox);
  groups_.value(QStringLiteral("vatNumber"))
      ->setHint(sandbox ? QStringLiteral("Developer Sandbox test VAT (use Simulation for your own VAT)")
                        : QStringLiteral("Enter your 15-digit VAT number, starting and ending with 3"));
  enable(save_, !busy_);

  onboardingHeading_->setText(QStringLiteral("@arg0 onboarding"), arg(name));
  if (production)
    notice_->set(tx(t.notice), {}, ui::ColorStyle::error, ui::Palette::bluetoothOffWash);
  else
    notice_->set(tx(t.notice), sandbox ? arg(kSandboxVat) : i18n::TranslationValues{},
                 ui::Palette::messageSuccess, ui::Palette::liveWash);
  mismatch_->setVisible(vatMismatch_);
  // The shortcut leads to production, so it is pointless while production is shown.
  connect_->setVisible(!production);
  enable(connect_, !busy_);
  otpGroup_->label()->setText(QStringLiteral("@arg0 OTP"), arg(name));
  otpGroup_->setHint(tx(t.otpHelp));
  // An existing certificate turns the same button into a re-onboarding one. The scope is
  // translated first and then filled into the translated sentence, so no part of the label stays
  // in the source language.
  if (s.hasCompliance)
    compliance_->setLabel(
        ui::translate(QStringLiteral("Re-onboard @arg0 device"), arg(ui::translate(tx(t.scope)))));
  else
    compliance_->setLabel(tx(t.complianceButton));
  enable(compliance_, !busy_);
  production_->setLabel(tx(t.productionButton));
  // Needs a compliance certificate for the present VAT number and at least one validated invoice:
  // with icv 0 the button stays grey, with icv 1 it opens.
  enable(production_, !busy_ && !vatMismatch_ && s.hasCompliance && s.icv != 0);
  switch_->setOn(s.enabled);
  // A production certificate is not required here: processing has to be on for the first invoice,
  // which is the one that gets compliance-checked.
  switch_->setEnabled(s.hasConfig && s.hasPrivateKey && s.hasCompliance && !busy_ && !vatMismatch_);
  switchLabel_->setText(QStringLiteral("Process new sales in @arg0"), arg(name));
  // The text is translated before it is handed over, so a language change reaches this button
  // through the refresh() connected in the constructor.
  reset_->setText(ui::translate(QStringLiteral("Reset @arg0 identity and invoice chain"), arg(name)));
  reset_->setEnabled(!busy_);
}

// Hides the base class method of the same name. Each call refreshes the page, so members changed
// during an action become visible at the latest when it ends.
void ZatcaPhase2SettingsPage::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

// Checks every field in one pass instead of stopping at the first fault, so the user sees all the
// errors together.
bool ZatcaPhase2SettingsPage::validate() {
  // One 3, thirteen digits and another 3 make 1 + 13 + 1 = 15 digits.
  static const QRegularExpression vatRule(QStringLiteral("^3\\d{13}3$"));
  static const QRegularExpression postalRule(QStringLiteral("^\\d{5}$"));
  static const QRegularExpression otpRule(QStringLiteral("^\\d{6}$"));
  // The fields that must not be empty, with the names used in the message. plotIdentification is
  // left out and may stay blank; the VAT number and postal code have rules of their own below.
  const QMap<QString, QString> labels{{"sellerName", "Legal seller name"},
                                      {"crn", "Commercial registration number"},
                                      {"egsUuid", "EGS UUID"},
                                      {"deviceId", "Taxpayer-provided device ID"},
                                      {"branchName", "Branch name"},
                                      {"industry", "Branch industry"},
                                      {"street", "Street"},
                                      {"building", "Building number"},
                                      {"district", "District"},
                                      {"city", "City"}};
  bool ok = true;
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    const QString& key = it.key();
    QString error;
    if (key == QLatin1String("vatNumber")) {
      if (!vatRule.match(digits(value(key))).hasMatch())
        error = QStringLiteral("Enter a valid 15-digit Saudi VAT number");
    } else if (key == QLatin1String("postalCode")) {
      // Checked in the stripped form, so "12 345" passes as 12345, which is also what config()
      // stores.
      if (!postalRule.match(digits(value(key))).hasMatch())
        error = QStringLiteral("Enter a 5-digit postal code");
    } else if (labels.contains(key) && value(key).isEmpty()) {
      error = ui::translate(QStringLiteral("@arg0 is required"), arg(ui::translate(labels.value(key))));
    }
    // Set even when the error is empty, which clears a message left by an earlier attempt.
    it.value()->setError(error);
    ok = ok && error.isEmpty();
  }
  return ok;
}

// Wraps an action with the busy state, a fresh status and a message. action is taken by value and
// lives in this coroutine's frame: a lambda that is itself a coroutine reaches its captures
// through that object, so it must outlive the wait.
QCoro::Task<> ZatcaPhase2SettingsPage::run(std::function<QCoro::Task<>()> action, QString success) {
  // A second tap while an action runs is dropped, not queued.
  if (busy_) co_return;
  QPointer<ZatcaPhase2SettingsPage> self(this);
  setBusy(true);
  try {
    auto running = action();
    co_await running;
    if (!self) co_return;
    // Read again after the action, so the check marks and the switch show what the store now holds
    // and not what the action was expected to do.
    auto reading = ZatcaSecureStore::status(environment_);
    const ZatcaPhase2Status status = co_await reading;
    if (!self) co_return;
    status_ = status;
    show(success, false);
  } catch (const std::exception& e) {
    // Failures of the action and of the status read end up here alike, including the PageFailure
    // raised for invalid fields.
    if (self) show(ui::translate(errorText(e)), true);
  }
  // Reached after success and after failure, so the page does not stay locked; the early returns
  // above happen only when the page is gone.
  if (self) setBusy(false);
}

void ZatcaPhase2SettingsPage::show(const QString& text, bool error) {
  // The last message and its kind are kept in members as well, since the bar itself holds them
  // only while it is up.
  lastNotice_ = text;
  lastNoticeError_ = error;
  ui::MessageBarOptions options;
  options.floating = true;
  options.background = error ? ui::Palette::messageError : ui::Palette::messageSuccess;
  ui::MessageBar::show(this, text, options);
}

QCoro::Task<bool> ZatcaPhase2SettingsPage::confirm(const QString& title, const QString& text,
                                                   const QString& yes, const QString& objectName,
                                                   bool warningSign) {
  // The text parameters are references and may name temporaries of the caller, so they are used
  // before the co_await and not after it.
  QPointer<ZatcaPhase2SettingsPage> self(this);
  auto* cancel = ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* accept = ui::DialogBox::textAction(yes, QDialog::Accepted, ui::ColorStyle::error);
  accept->setObjectName(QStringLiteral("confirm"));
  auto* dialog = new ui::DialogBox(title, text, {cancel, accept}, this);
  dialog->setObjectName(objectName);
  if (warningSign) {
    auto* sign = new ui::Text(QStringLiteral("⚠"));
    sign->setTextStyle(ui::type::display.font(), ui::ColorStyle::error);
    sign->setAlignment(Qt::AlignCenter);
    dialog->setLeading(sign);
  }
  // The dialog answers with the code given to the pressed button, Accepted or Rejected.
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  // If the page vanished while the dialog was open the answer is false, so the caller takes no
  // action.
  co_return self&& answer == QDialog::Accepted;
}

QCoro::Task<> ZatcaPhase2SettingsPage::_changeEnvironment(ZatcaEnvironment target) {
  if (busy_ || target == environment_) co_return;
  QPointer<ZatcaPhase2SettingsPage> self(this);
  // Only the way into production asks first, because invoices sent there are real; going back to a
  // test environment happens at once.
  if (target == Env::production) {
    auto asking = confirm(
        QStringLiteral("Switch to real ZATCA production?"),
        QStringLiteral(
            "Production sends real tax invoices to ZATCA. Sandbox credentials cannot be used. You must "
            "obtain a production OTP from the FATOORA portal and onboard this device separately."),
        QStringLiteral("Use real production"), QStringLiteral("productionConfirmDialog"), true);
    const bool yes = co_await asking;
    // busy_ is tested a second time, since another action may have begun while the dialog was
    // open.
    if (!self || !yes || busy_) co_return;
  }
  std::optional<ZatcaPhase2Config> captured;
  // Takes the form as it stands, unsaved edits included, as the starting point for an environment
  // that has no configuration yet.
  if (!fields_.isEmpty()) captured = config();
  const Env previous = environment_;
  setBusy(true);
  // Tells a failure before the store was switched from one after it; only the latter needs to be
  // put back.
  bool stored = false;
  std::optional<QString> failure;
  try {
    auto storing = ZatcaSecureStore::setEnvironment(target);
    co_await storing;
    stored = true;
    auto loading = ZatcaSecureStore::loadConfig(target);
    const std::optional<ZatcaPhase2Config> saved = co_await loading;
    if (!self) co_return;
    // A stored configuration wins over the captured form. On a first visit to production from the
    // simulation, for example, the seller's name and address come along and need not be typed
    // again.
    std::optional<store::Record> values;
    if (saved)
      values = saved->toJson();
    else if (captured)
      values = captured->toJson();
    if (values) {
      // Whatever number came along is replaced, as the sandbox accepts its fixed one.
      if (target == Env::sandbox) (*values)["vatNumber"] = kSandboxVat.toStdString();
      writeValues(*values, true);
    }
    // From here on the page shows the target. A failure before this line leaves environment_
    // different from target, and that is how the code below knows that the store must be put back.
    environment_ = target;
    auto reading = ZatcaSecureStore::status(target);
    const ZatcaPhase2Status status = co_await reading;
    if (!self) co_return;
    status_ = status;
    auto readingVat = ZatcaSecureStore::loadCredentialVat(target);
    const std::optional<QString> credentialVat = co_await readingVat;
    if (!self) co_return;
    // Compares with the VAT field, which writeValues() has just filled for the target; run
    // earlier, it would test the previous environment's number.
    vatMismatch_ =
        status.hasCompliance && (!credentialVat || *credentialVat != value(QStringLiteral("vatNumber")));
    if (otp_) otp_->setText(target == Env::sandbox ? kSandboxOtpText : QString());
    show(ui::translate(QStringLiteral("@arg0 environment selected."),
                       arg(ui::translate(environmentName(target)))),
         false);
  } catch (const std::exception& e) {
    // Only the text is kept here. C++ does not allow co_await inside a catch handler, and the
    // repair below has to wait for the store.
    failure = errorText(e);
  }
  if (!self) co_return;
  if (failure) {
    if (environment_ != target && stored) {
      // The target was stored as active but is not shown: put the shown one
      // back, or show what the store now holds.
      bool restored = false;
      // A failure of the repair is not shown. It leaves restored false, which leads to the second
      // way out: asking the store what is active and showing that.
      try {
        auto restoring = ZatcaSecureStore::setEnvironment(previous);
        co_await restoring;
        restored = true;
      } catch (const std::exception&) {
      }
      if (!self) co_return;
      if (!restored) {
        try {
          auto rereading = ZatcaSecureStore::loadEnvironment();
          const Env active = co_await rereading;
          if (self && active != environment_) {
            // The page gives way to the store, so that later actions work on the environment that
            // is really active.
            environment_ = active;
            auto reading = ZatcaSecureStore::status(active);
            const ZatcaPhase2Status status = co_await reading;
            if (self) status_ = status;
          }
        } catch (const std::exception&) {
        }
      }
    }
    // Reports the failure that started all this, not one met during the repair.
    if (self)
      show(ui::translate(QStringLiteral("Could not change ZATCA environment: @arg0"), arg(*failure)), true);
  }
  if (self) setBusy(false);
}

QCoro::Task<> ZatcaPhase2SettingsPage::_save() {
  QPointer<ZatcaPhase2SettingsPage> self(this);
  // Fixed before the first wait, so saving, the credential check and the message all concern the
  // same environment.
  const Env shown = environment_;
  auto running = run(
      [self, shown]() -> QCoro::Task<> {
        if (!self) co_return;
        // Thrown inside the action, so run() shows it as an error and skips both the status read
        // and the success message.
        if (!self->validate()) throw PageFailure("Please correct the highlighted fields.");
        const ZatcaPhase2Config c = self->config();
        auto saving = ZatcaSecureStore::saveConfig(c, shown);
        co_await saving;
        auto readingVat = ZatcaSecureStore::loadCredentialVat(shown);
        const std::optional<QString> credentialVat = co_await readingVat;
        if (!self) co_return;
        // Tested against the number just saved. If the certificate was issued for one number and
        // the owner saves another, this turns true and processing is switched off below; without a
        // certificate it stays false.
        self->vatMismatch_ = self->status_ && self->status_->hasCompliance &&
                             (!credentialVat || *credentialVat != c.vatNumber);
        // run() reads the status after this, so the switch on the page falls to off by itself.
        if (self->vatMismatch_) {
          // No invoice is processed with a credential for another VAT number.
          auto disabling = ZatcaSecureStore::setEnabled(false, shown);
          co_await disabling;
        }
      },
      ui::translate(QStringLiteral("@arg0 business details saved securely."),
                    arg(ui::translate(environmentName(shown)))));
  co_await running;
}

QCoro::Task<> ZatcaPhase2SettingsPage::_requestCompliance() {
  QPointer<ZatcaPhase2SettingsPage> self(this);
  const Env shown = environment_;
  auto running = run(
      [self, shown]() -> QCoro::Task<> {
        if (!self) co_return;
        static const QRegularExpression otpRule(QStringLiteral("^\\d{6}$"));
        // Both checks run before either result is used, so a wrong password and wrong fields are
        // marked in the same attempt.
        const bool fieldsOk = self->validate();
        const bool otpOk = otpRule.match(self->otp_->text()).hasMatch();
        // The password's group is not in groups_, so validate() passes it by and its error is set
        // or cleared here.
        self->otpGroup_->setError(otpOk ? QString() : QStringLiteral("Enter 6 digits"));
        if (!fieldsOk || !otpOk) throw PageFailure("Please correct the highlighted fields.");
        auto requesting =
            ZatcaOnboardingService::requestCompliance(self->config(), self->otp_->text(), shown);
        co_await requesting;
        // The certificate was requested with the VAT number in the form, so the two agree again.
        // The notice disappears when run() ends the busy state.
        if (self) self->vatMismatch_ = false;
      },
      tx(textsOf(shown).complianceDone));
  co_await running;
}

QCoro::Task<> ZatcaPhase2SettingsPage::_issueProduction() {
  const Env shown = environment_;
  // This lambda is no coroutine itself: it hands on the service's task and does not touch the
  // page, so it needs no guard pointer.
  auto running =
      run([shown]() -> QCoro::Task<> { return ZatcaOnboardingService::issueProductionCertificate(shown); },
          tx(textsOf(shown).productionDone));
  co_await running;
}

QCoro::Task<> ZatcaPhase2SettingsPage::_setProcessing(bool on) {
  const Env shown = environment_;
  const QString name = ui::translate(environmentName(shown));
  // The wanted state is passed on as given, not toggled in the store, so repeating the same
  // request has the same result.
  auto running = run([on, shown]() -> QCoro::Task<> { return ZatcaSecureStore::setEnabled(on, shown); },
                     ui::translate(on ? QStringLiteral("@arg0 processing enabled.")
                                      : QStringLiteral("@arg0 processing paused."),
                                   arg(name)));
  co_await running;
}

QCoro::Task<> ZatcaPhase2SettingsPage::_confirmReset() {
  if (busy_) co_return;
  QPointer<ZatcaPhase2SettingsPage> self(this);
  // Taken before the dialog opens, so the environment named in the question is the one that gets
  // cleared.
  const Env shown = environment_;
  const QString name = ui::translate(environmentName(shown));
  auto asking =
      confirm(ui::translate(QStringLiteral("Reset @arg0 identity?"), arg(name)),
              ui::translate(QStringLiteral("This removes the @arg0 private key, certificates, ICV and PIH "
                                           "from secure storage. The other environment and existing "
                                           "receipts are not changed."),
                            arg(name)),
              QStringLiteral("Reset"), QStringLiteral("resetConfirmDialog"), false);
  const bool yes = co_await asking;
  // busy_ needs no second test here, because run() makes it before it starts the action.
  if (!self || !yes) co_return;
  auto running = run([shown]() -> QCoro::Task<> { return ZatcaSecureStore::clearCurrentEnvironment(shown); },
                     ui::translate(QStringLiteral("@arg0 identity removed."), arg(name)));
  co_await running;
}

}  // namespace zatca
