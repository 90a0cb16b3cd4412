/*
 * Builds the forms' pricing dialogs and the retention question, and hands them back unshown. The
 * dialogs share one pattern: a scrolling column of controls, an inputs lambda that reads them, and
 * an update lambda that passes the reading to a quote function, shows the amount and enables the
 * confirm button. Confirming reads and computes again, stores the outcome in the caller's shared
 * result and then accepts the dialog. That order matters, because the caller looks at the result
 * once the dialog has been accepted. The arithmetic and the checks on what was typed belong to the
 * quote functions, not to the widgets.
 */
#include <app/shop_pos_pages/pricing_dialogs.h>

#include <app/core/number_text.h>
#include <app/shop_pos/compact_sale.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/theme.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace shop_pos {

namespace {

using store::Record;

// The dialogs' own texts, as written in every language.
const QString kCancel = QStringLiteral("Cancel");
const QString kAddToInvoice = QStringLiteral("Add to invoice");
// This prefix and the work one name no currency because their update lambdas append " SAR" after
// the amount; the three below already end in it. Moving the currency in one place means changing
// the other.
const QString kItemPrice = QStringLiteral("Item price: ");
const QString kWorkPrice = QStringLiteral("Work price: ");
const QString kLineAmount = QStringLiteral("Line amount: SAR ");
const QString kReceivable = QStringLiteral("Retention receivable: SAR ");
const QString kCollectNow = QStringLiteral("Collect now (estimate): SAR ");

// A scrolling column of `width` inside the dialog.
struct Column {
  // Parent of the controls placed in the column. The layout stacks them in the order the helpers
  // are called, so the order of calls in a builder is the order on screen.
  QWidget* content = nullptr;
  QVBoxLayout* layout = nullptr;
};

// The scroll area takes ownership of the content widget, and the layout is in place before
// setWidget so that the resizable content gets its size from it. Both widths derive from the same
// argument, so the card stays wider than the column it holds.
Column addColumn(ui::DialogBox* dialog, int width, QWidget* parent) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, ui::space::s, 0);
  layout->setSpacing(ui::space::s);
  scroll->setWidget(content);
  scroll->setFixedWidth(width + ui::space::m);
  // Leaves 260 px of the window for what surrounds the column, or assumes 480 px when there is no
  // parent. A window 800 px high gives room 540, so the column takes 420 to 540. At 600 px room is
  // 340 and both limits are 340. At 300 px room is 40 and both limits become 160, so the minimum
  // can't exceed the maximum.
  const int room = parent && parent->window() ? parent->window()->height() - 260 : 480;
  scroll->setMaximumHeight(std::max(160, room));
  scroll->setMinimumHeight(std::min(std::max(160, room), 420));
  dialog->addBody(scroll);
  dialog->setCardWidth(width + 2 * ui::space::xxl);
  return {content, layout};
}

// The label is a separate widget above the input, whose own label stays empty. The object name
// lets a control be found from outside, so renaming it affects whoever looks it up.
ui::CustomTextFromField* field(const Column& c, const QString& label, const QString& text, const char* name,
                               bool decimal) {
  QLabel* l = plainLabel(label, c.content);
  l->setFont(ui::type::label.font());
  c.layout->addWidget(l);
  auto* f = new ui::CustomTextFromField(QString(), false, c.content);
  f->setObjectName(QString::fromLatin1(name));
  f->setText(text);
  // Sets the kind of keyboard; the typed text still goes to the quote functions as a string, and
  // they decide whether it is a usable number.
  if (decimal) f->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  c.layout->addWidget(f);
  return f;
}

QComboBox* choice(const Column& c, const QString& label, const QStringList& values, const QStringList& shown,
                  const QString& initial, const char* name) {
  QLabel* l = plainLabel(label, c.content);
  l->setFont(ui::type::label.font());
  c.layout->addWidget(l);
  auto* box = new QComboBox(c.content);
  box->setObjectName(QString::fromLatin1(name));
  // The shown text and the stored value are kept apart: inputs read currentData, so a label such
  // as the gold form's "K" suffix never reaches the calculation. If shown is shorter than values,
  // the value itself is displayed.
  for (int i = 0; i < values.size(); ++i) box->addItem(shown.value(i, values[i]), values[i]);
  // An initial value that isn't in the list gives indexOf -1, which max turns into 0, so the first
  // entry is selected instead of none.
  box->setCurrentIndex(std::max<qsizetype>(0, values.indexOf(initial)));
  c.layout->addWidget(box);
  return box;
}

// Starts empty; the first update() of the dialog fills it in. The object name is the same in each
// dialog that uses it, so a lookup has to start from the dialog.
QLabel* amountLine(const Column& c) {
  QLabel* l = plainLabel(QString(), c.content);
  l->setObjectName(QStringLiteral("pricingAmount"));
  l->setFont(ui::type::headline.font());
  c.layout->addWidget(l);
  return l;
}

void hint(const Column& c, const QString& text) {
  QLabel* l = plainLabel(text, c.content);
  l->setWordWrap(true);
  l->setFont(ui::type::caption.font());
  c.layout->addWidget(l);
}

// Gives the buttons of these dialogs the same object names whatever their texts say, so they can
// be found by one name in any form.
FieldDialog dialogFor(const QString& title, const QString& confirm, QWidget* parent) {
  FieldDialog d = makeFieldDialog(title, kCancel, confirm, parent);
  // Shown as written: the buttons' own lookup would translate "Cancel".
  d.cancel->setText(kCancel);
  d.confirm->setText(confirm);
  d.confirm->setObjectName(QStringLiteral("pricingConfirm"));
  d.cancel->setObjectName(QStringLiteral("pricingCancel"));
  return d;
}

// A product without a name still gets a heading: the fallback names the kind of item.
QString titleOr(const Record& product, const QString& fallback) {
  const QString name = store::text(product, "name");
  return name.isEmpty() ? fallback : name;
}

// Each connection keeps its own copy of update. The context object ends the connections when it is
// destroyed, so update can't run on widgets that went with the dialog.
void onEveryChange(std::initializer_list<ui::CustomTextFromField*> fields, QObject* context,
                   const std::function<void()>& update) {
  for (ui::CustomTextFromField* f : fields)
    QObject::connect(f, &ui::CustomTextFromField::textChanged, context, update);
}

}  // namespace

ui::DialogBox* makeGoldDialog(const Record& product, std::shared_ptr<std::optional<PricedLine>> result,
                              QWidget* parent) {
  FieldDialog d = dialogFor(titleOr(product, QStringLiteral("Gold item")), kAddToInvoice, parent);
  const Column c = addColumn(d.dialog, 420, parent);
  QStringList shown;
  // Only the displayed list gets the suffix; the plain purities are passed beside it as values, in
  // the same order, because choice pairs the two by position.
  for (const QString& k : goldPurities()) shown << k + QLatin1Char('K');
  // A default-constructed GoldInputs supplies the starting values, so the defaults are kept in one
  // place with the type.
  const GoldInputs initial;
  QComboBox* purity =
      choice(c, QStringLiteral("Gold purity (karat)"), goldPurities(), shown, initial.purity, "goldPurity");
  auto* weight = field(c, QStringLiteral("Net gold weight (g)"), initial.weight, "goldWeight", true);
  auto* rate = field(c, QStringLiteral("Rate for selected purity (SAR/g)"), initial.rate, "goldRate", true);
  auto* perGram = new QCheckBox(QStringLiteral("Making charge per gram"), c.content);
  perGram->setObjectName(QStringLiteral("goldPerGram"));
  perGram->setChecked(initial.makingPerGram);
  c.layout->addWidget(perGram);
  auto* making = field(c, QStringLiteral("Making charge (SAR)"), initial.making, "goldMaking", true);
  auto* other = field(c, QStringLiteral("Stone / other charges (SAR)"), initial.other, "goldOther", true);
  QLabel* amount = amountLine(c);
  hint(c, QStringLiteral(
              "Uses the product’s existing tax configuration. Enter the rate and charges on that same "
              "tax basis."));
  // Captures by value: the lambda copies the widget pointers, since it runs long after this
  // builder's locals are gone. It reads the controls afresh at each call and keeps no state of its
  // own.
  const auto inputs = [=] {
    GoldInputs in;
    in.purity = purity->currentData().toString();
    in.weight = weight->text();
    in.rate = rate->text();
    in.makingPerGram = perGram->isChecked();
    in.making = making->text();
    in.other = other->text();
    return in;
  };
  QPushButton* confirm = d.confirm;
  // Holds a copy of inputs, so it can be handed to several connections. The amount and the button
  // come from the same quote and can't disagree.
  const auto update = [=] {
    const Quote q = goldQuote(inputs());
    amount->setText(kItemPrice + q.amountText + QStringLiteral(" SAR"));
    confirm->setEnabled(q.canConfirm);
  };
  onEveryChange({weight, rate, making, other}, d.dialog, update);
  // The text fields are wired above, but the checkbox and the purity change the price too and have
  // signals of their own. Without these two lines the amount would stay at the old figure after a
  // switch.
  QObject::connect(perGram, &QCheckBox::toggled, d.dialog, update);
  QObject::connect(purity, &QComboBox::currentIndexChanged, d.dialog, update);
  // The named capture copies just the dialog pointer; using d.dialog inside would make the lambda
  // copy the whole FieldDialog.
  QObject::connect(confirm, &QPushButton::clicked, d.dialog, [=, dialog = d.dialog] {
    // Works from the controls as they are at the click and checks the quote again, so a line that
    // can't be confirmed is never stored, even if the button's state were out of date.
    const Quote q = goldQuote(inputs());
    if (!q.canConfirm) return;
    *result = q.line;
    dialog->accept();
  });
  // The starting texts were set before the signals were connected, so nothing has computed the
  // first amount or the button's state yet.
  update();
  return d.dialog;
}

ui::DialogBox* makeWorkDialog(const Record& product, std::shared_ptr<std::optional<PricedLine>> result,
                              QWidget* parent) {
  FieldDialog d = dialogFor(titleOr(product, QStringLiteral("Construction work")),
                            QStringLiteral("Add work to invoice"), parent);
  const Column c = addColumn(d.dialog, 440, parent);
  const WorkInputs initial;
  auto* project = field(c, QStringLiteral("Project / job reference"), initial.project, "workProject", false);
  auto* site = field(c, QStringLiteral("Site / work location"), initial.site, "workSite", false);
  // The unit names serve both as values and as shown texts, so what the cashier sees is what the
  // quote receives.
  QComboBox* unit =
      choice(c, QStringLiteral("Measurement unit"), workUnits(), workUnits(), initial.unit, "workUnit");
  auto* quantity = field(c, QStringLiteral("Measured quantity"), initial.quantity, "workQuantity", true);
  auto* material =
      field(c, QStringLiteral("Material rate (SAR/unit)"), initial.material, "workMaterial", true);
  auto* labour = field(c, QStringLiteral("Labor rate (SAR/unit)"), initial.labour, "workLabour", true);
  auto* other =
      field(c, QStringLiteral("Transport / equipment / other (SAR)"), initial.other, "workOther", true);
  QLabel* amount = amountLine(c);
  hint(c, QStringLiteral(
              "One invoice line per job. Use a service item for work; physical stock is not tracked by "
              "the measured quantity. Existing item tax settings apply."));
  const auto inputs = [=] {
    WorkInputs in;
    in.project = project->text();
    in.site = site->text();
    in.unit = unit->currentData().toString();
    in.quantity = quantity->text();
    in.material = material->text();
    in.labour = labour->text();
    in.other = other->text();
    return in;
  };
  QPushButton* confirm = d.confirm;
  const auto update = [=] {
    const Quote q = workQuote(inputs());
    amount->setText(kWorkPrice + q.amountText + QStringLiteral(" SAR"));
    confirm->setEnabled(q.canConfirm);
  };
  // Project and site are watched along with the figures because inputs passes them to workQuote as
  // well, and its answer decides whether the button is enabled.
  onEveryChange({project, site, quantity, material, labour, other}, d.dialog, update);
  QObject::connect(unit, &QComboBox::currentIndexChanged, d.dialog, update);
  QObject::connect(confirm, &QPushButton::clicked, d.dialog, [=, dialog = d.dialog] {
    // Stored before accept, as in the gold dialog: accepting first could let the waiting page read
    // an empty result.
    const Quote q = workQuote(inputs());
    if (!q.canConfirm) return;
    *result = q.line;
    dialog->accept();
  });
  update();
  return d.dialog;
}

// The vehicle fields start from the remembered car, while the notes, unit, quantity and rate start
// afresh for each job: empty, piece, 1 and the product's own starting rate.
ui::DialogBox* makeJobDialog(const Record& product, const Vehicle& remembered,
                             std::shared_ptr<std::optional<JobResult>> result, QWidget* parent) {
  FieldDialog d = dialogFor(titleOr(product, QStringLiteral("Repair / spare part")), kAddToInvoice, parent);
  const Column c = addColumn(d.dialog, 460, parent);
  auto* plate = field(c, QStringLiteral("Vehicle plate (required)"), remembered.plate, "jobPlate", false);
  auto* model = field(c, QStringLiteral("Make / model / year"), remembered.model, "jobVehicle", false);
  auto* vin = field(c, QStringLiteral("VIN / chassis number"), remembered.vin, "jobVin", false);
  auto* odometer = field(c, QStringLiteral("Odometer (km)"), remembered.odometer, "jobOdometer", true);
  auto* jobCard = field(c, QStringLiteral("Job card / reference"), remembered.jobCard, "jobCard", false);
  auto* work = field(c, QStringLiteral("Repair / mechanic / work notes"), QString(), "jobWork", false);
  QComboBox* unit =
      choice(c, QStringLiteral("Billing unit"), jobUnits(), jobUnits(), QStringLiteral("piece"), "jobUnit");
  auto* quantity = field(c, QStringLiteral("Quantity / hours"), QStringLiteral("1"), "jobQuantity", true);
  auto* rate = field(c, QStringLiteral("Selling rate (SAR/unit)"), startingRate(product), "jobRate", true);
  QLabel* amount = amountLine(c);
  hint(c, QStringLiteral(
              "Use separate service items for labor and stock items for parts. Quantity controls stock "
              "deduction for physical items. Existing item tax settings apply."));
  const auto inputs = [=] {
    JobInputs in;
    // Filled by position, so the order must follow the members of Vehicle. The entries are all
    // texts, and two swapped ones would still compile.
    in.vehicle = {plate->text(), model->text(), vin->text(), odometer->text(), jobCard->text()};
    in.work = work->text();
    in.unit = unit->currentData().toString();
    in.quantity = quantity->text();
    in.rate = rate->text();
    return in;
  };
  QPushButton* confirm = d.confirm;
  const auto update = [=] {
    const Quote q = jobQuote(inputs());
    amount->setText(kLineAmount + q.amountText);
    confirm->setEnabled(q.canConfirm);
  };
  onEveryChange({plate, model, vin, odometer, jobCard, work, quantity, rate}, d.dialog, update);
  QObject::connect(unit, &QComboBox::currentIndexChanged, d.dialog, update);
  QObject::connect(confirm, &QPushButton::clicked, d.dialog, [=, dialog = d.dialog] {
    // One reading serves both the quote and the vehicle, so the line and the car returned with it
    // belong to the same input.
    const JobInputs in = inputs();
    const Quote q = jobQuote(in);
    if (!q.canConfirm) return;
    *result = JobResult{q.line, in.vehicle};
    dialog->accept();
  });
  update();
  return d.dialog;
}

// The result is an amount of money, not the typed figure: with Percent chosen, the caller still
// receives SAR. base and total are copied in and don't follow later changes to the cart.
ui::DialogBox* makeRetentionDialog(double base, double total, std::shared_ptr<std::optional<double>> result,
                                   QWidget* parent) {
  FieldDialog d =
      dialogFor(QStringLiteral("Project retention"), QStringLiteral("Continue to checkout"), parent);
  const Column c = addColumn(d.dialog, 400, parent);
  QLabel* baseLine =
      plainLabel(QStringLiteral("Work value before VAT: SAR ") + core::fixed2(base), c.content);
  c.layout->addWidget(baseLine);
  auto* percent = new QRadioButton(QStringLiteral("Percent"), c.content);
  percent->setObjectName(QStringLiteral("retentionPercent"));
  auto* fixed = new QRadioButton(QStringLiteral("Fixed SAR"), c.content);
  fixed->setObjectName(QStringLiteral("retentionFixed"));
  // Chosen before the signals are connected, so it triggers no update; the call at the end of the
  // function draws the matching label.
  percent->setChecked(true);
  auto* kinds = new QButtonGroup(c.content);
  kinds->addButton(percent);
  kinds->addButton(fixed);
  c.layout->addWidget(percent);
  c.layout->addWidget(fixed);
  // Left empty here because its text depends on the chosen kind; update writes it together with
  // the amounts.
  QLabel* valueLabel = plainLabel(QString(), c.content);
  valueLabel->setFont(ui::type::label.font());
  valueLabel->setObjectName(QStringLiteral("retentionValueLabel"));
  c.layout->addWidget(valueLabel);
  auto* value = new ui::CustomTextFromField(QString(), false, c.content);
  value->setObjectName(QStringLiteral("retentionValue"));
  value->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  value->setText(QStringLiteral("0"));
  c.layout->addWidget(value);
  c.layout->addWidget(plainLabel(QStringLiteral("Invoice estimate: SAR ") + core::fixed2(total), c.content));
  QLabel* kept = plainLabel(QString(), c.content);
  kept->setObjectName(QStringLiteral("retentionAmount"));
  QLabel* now = plainLabel(QString(), c.content);
  now->setObjectName(QStringLiteral("retentionCollectNow"));
  now->setFont(ui::type::bodyStrong.font());
  c.layout->addWidget(kept);
  c.layout->addWidget(now);
  hint(c, QStringLiteral(
              "Retention is customer credit, not a discount. Final amount payable follows checkout VAT, "
              "discounts and rounding."));
  const auto inputs = [=] {
    RetentionInputs in;
    in.percent = percent->isChecked();
    in.value = value->text();
    in.base = base;
    in.total = total;
    return in;
  };
  QPushButton* confirm = d.confirm;
  const auto update = [=] {
    const Retention r = retentionOf(inputs());
    valueLabel->setText(percent->isChecked() ? QStringLiteral("Retention (%)")
                                             : QStringLiteral("Retention (SAR)"));
    kept->setText(kReceivable + core::fixed2(r.amount));
    now->setText(kCollectNow + core::fixed2(r.collectNow));
    confirm->setEnabled(r.valid);
  };
  QObject::connect(value, &ui::CustomTextFromField::textChanged, d.dialog, update);
  // Listening to one button is enough: the group is exclusive, so choosing Fixed SAR unchecks
  // Percent and toggles it as well.
  QObject::connect(percent, &QRadioButton::toggled, d.dialog, update);
  QObject::connect(confirm, &QPushButton::clicked, d.dialog, [=, dialog = d.dialog] {
    // Computed again from the current controls, and an invalid retention leaves both the result
    // and the dialog as they are.
    const Retention r = retentionOf(inputs());
    if (!r.valid) return;
    *result = r.amount;
    dialog->accept();
  });
  update();
  return d.dialog;
}

}  // namespace shop_pos
