/*
 * Provides an icon button for the page's bar and the dialog in which a customer is added or
 * edited. runCustomerSheet builds the dialog, waits until it closes and hands back the saved
 * record, if there is one. Meanwhile the save button starts saveSheet, which checks the inputs,
 * writes in the background and closes the dialog on success, and so lets the waiting coroutine go
 * on. The two meet only in a shared SheetState: saveSheet must store the result there before it
 * closes the dialog.
 */
#include <app/customers_pages/customer_page_parts.h>

#include <app/customers/customer_texts.h>
#include <app/customers/customer_writes.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/tasks.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/layout_util.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace customers {

using store::Record;

// The button is made without a parent, so the caller has to place it in a layout or give it one.
// An empty action is allowed and makes the click do nothing.
QToolButton* makeBarIconButton(const QString& asset, const QString& tooltip, std::function<void()> action) {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  // The catalogue's bar pictures are drawn for a coloured bar: recoloured
  // here in the light bar's ink.
  QPixmap picture = platform::assetPixmap(asset, QSize(96, 96));
  // A painter cannot work on a null pixmap. When the picture is not found the button still works,
  // with its tooltip but without an icon.
  if (!picture.isNull()) {
    QPainter p(&picture);
    // SourceIn keeps the transparency of the picture and replaces its colour, so filling the whole
    // rectangle tints the drawn shape alone.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(picture.rect(), ui::ColorStyle::text100);
  }
  b->setIcon(QIcon(picture));
  b->setToolTip(tooltip);
  QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

namespace {

// The labels of the thirteen inputs, in kFormKeys order.
constexpr std::array<const char*, kFormKeys.size()> kFormLabels = {"Customer Name *",
                                                                   "Phone Number *",
                                                                   "Address",
                                                                   "Customer Name (Arabic)",
                                                                   "Building Number",
                                                                   "Additional / Plot Number",
                                                                   "Street Name",
                                                                   "District",
                                                                   "City",
                                                                   "Country",
                                                                   "Postal Code",
                                                                   "VAT Number",
                                                                   "CR Number"};

// What the sheet and a running save share. The widgets are held by QPointer, which turns null when
// they are destroyed, so a save that ends late can test them first. The state owns no widget, so
// the button's action may hold the state without the two keeping each other alive.
struct SheetState {
  std::array<QPointer<ui::CustomTextFromField>, kFormKeys.size()> fields;
  QPointer<ui::PrimaryButton> save;
  QPointer<ui::DialogBox> dialog;
  std::optional<Record> editing;
  std::vector<Record> list;
  std::optional<Record> saved;
  bool writing = false;
};

// Field, key and value share one index, so the order of kFormKeys ties them together. A field that
// no longer exists leaves its value at the default.
CustomerForm formOf(const SheetState& st) {
  CustomerForm f;
  for (std::size_t i = 0; i < kFormKeys.size(); ++i)
    if (st.fields[i]) f.values[i] = st.fields[i]->text();
  return f;
}

// The state and the page pointer are taken by value: the coroutine's frame keeps them through the
// waits below, even when the dialog and its button are gone by then.
QCoro::Task<> saveSheet(std::shared_ptr<SheetState> st, QPointer<QWidget> page) {
  if (st->writing || !st->dialog) co_return;
  // The inputs are read once, before the first wait, so what is checked is also what is written,
  // whatever is typed meanwhile.
  const CustomerForm form = formOf(*st);
  if (form.value("name").isEmpty() || form.value("phone").isEmpty()) {
    ui::Toast::show(st->dialog, customerText(QStringLiteral("Name and Phone are required")));
    co_return;
  }
  // When editing, the customer's own id goes with the name, so that the check can tell this record
  // from another with the same name. It sees the list given when the sheet was opened, not a fresh
  // one.
  const QString editingId = st->editing ? store::text(*st->editing, "id") : QString();
  if (nameTaken(st->list, form.value("name"), editingId)) {
    ui::Toast::show(st->dialog, customerText(QStringLiteral("* Customer with this name already exists")));
    co_return;
  }
  // One write at a time: a second tap while it runs does nothing.
  st->writing = true;
  if (st->save) st->save->setEnabled(false);
  WriteOutcome out;
  if (st->editing) {
    // The name and phone as they were before the edit go along with the new form. The work runs
    // off this thread, so it captures copies and touches neither the state nor a widget.
    const QString name = store::text(*st->editing, "name"), phone = store::text(*st->editing, "phone");
    auto work = ui::runInBackground(
        [editingId, form, name, phone] { return updateCustomer(editingId, form, name, phone); });
    auto done = co_await work;
    // A task that failed is turned into a default outcome, which must not count as done(). Both
    // branches can then share the one test of success below.
    out = done.failed ? WriteOutcome{} : done.value;
  } else {
    const Record record = newCustomerRecord(form);
    auto work = ui::runInBackground([record] { return addCustomer(record); });
    auto done = co_await work;
    out = done.failed ? WriteOutcome{} : done.value;
  }
  // Cleared before the dialog is tested, so the flag does not stay set when the sheet has gone.
  st->writing = false;
  // The dialog can be dismissed while the write runs. Once it is destroyed there is nothing left
  // to enable, close or report on.
  if (!st->dialog) co_return;
  if (st->save) st->save->setEnabled(true);
  // After a failure the dialog stays open with its inputs, and the button is enabled again for
  // another try.
  if (!out.done()) {
    ui::Toast::show(st->dialog, QStringLiteral("Customer could not be saved. Please try again."), true);
    co_return;
  }
  // Stored before the dialog is closed, because closing it wakes runCustomerSheet, which reads
  // this value.
  st->saved = out.customer;
  st->dialog->done(1);
  // Shown on the page, as the dialog is closing, and only if the page still exists.
  if (page)
    ui::Toast::show(page, customerText(st->editing ? QStringLiteral("Customer & Linked Orders Updated")
                                                   : QStringLiteral("Customer Added")));
}

}  // namespace

QCoro::Task<SheetResult> runCustomerSheet(QWidget* page, std::optional<Record> editing,
                                          std::vector<Record> list) {
  // The page is watched, not owned: a save may end after the user has left it.
  QPointer<QWidget> self(page);
  auto st = std::make_shared<SheetState>();
  st->editing = std::move(editing);
  st->list = std::move(list);
  const bool edit = st->editing.has_value();

  auto* dialog = new ui::DialogBox(
      customerText(edit ? QStringLiteral("Edit Customer") : QStringLiteral("Add New Customer")), QString(),
      {}, page);
  dialog->setObjectName(edit ? QStringLiteral("editCustomerSheet") : QStringLiteral("addCustomerSheet"));
  dialog->setDismissible(true);
  dialog->setCardWidth(ui::metrics::formColumn);
  st->dialog = dialog;

  auto* column = new ui::FormColumn(nullptr, ui::metrics::formColumn);
  // Editing starts from the record's values, adding from an empty form; from here on both fill the
  // same inputs.
  const CustomerForm start = edit ? CustomerForm::of(*st->editing) : CustomerForm{};
  for (std::size_t i = 0; i < kFormKeys.size(); ++i) {
    // The positions follow kFormKeys: index 3 opens the optional details and index 1, below, is
    // the phone. Reordering the keys means changing these numbers and kFormLabels as well.
    if (i == 3) column->addHeading(customerText(QStringLiteral("Additional Customer Details (Optional)")));
    const QString label = customerText(QString::fromLatin1(kFormLabels[i]));
    // The first three show their label as the hint; the others above the field.
    ui::CustomTextFromField* field =
        i < 3 ? column->addTextField(QString(), label) : column->addTextField(label, QString());
    field->setObjectName(QString::fromLatin1(kFormKeys[i]));
    if (i == 1) field->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
    field->setText(start.values[i]);
    st->fields[i] = field;
  }
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The column was made without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(column);
  scroll->setMinimumHeight(360);
  dialog->addBody(scroll);

  auto* save = new ui::PrimaryButton(
      edit ? ui::Palette::ledgerEdit : ui::ColorStyle::primary, ui::metrics::formButton,
      customerText(edit ? QStringLiteral("Update Customer") : QStringLiteral("Save Customer")));
  save->setObjectName(QStringLiteral("saveCustomer"));
  // A click cannot wait for a coroutine, so the save is started and left to run. The action holds
  // its own share of the state.
  save->setAction(
      [st, self] { platform::fireAndForget(saveSheet(st, self), QStringLiteral("Customer save")); });
  st->save = save;
  dialog->addBody(save);

  auto shown = ui::Navigator::showDialog(dialog, page);
  co_await shown;
  // Read from the state and not from the dialog, which may be gone by now. It is empty when the
  // sheet was closed without a completed save.
  co_return SheetResult{st->saved};
}

}  // namespace customers
