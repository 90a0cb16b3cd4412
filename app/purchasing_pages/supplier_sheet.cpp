/*
 * Builds the dialog that adds or edits a supplier and runs its two jobs, the save and the GSTIN
 * lookup. Both coroutines and the button handlers share one SupplierSheetState through a
 * shared_ptr, so the state can outlive the widgets, and its QPointers turn null when those are
 * destroyed. Each job therefore tests the dialog again after its co_await. A successful save sets
 * `saved` and then closes the dialog, and runSupplierSheet, waiting on that dialog, answers its
 * caller with the flag.
 */
#include <app/purchasing_pages/supplier_sheet.h>

#include <app/platform/tasks.h>
#include <app/purchasing/gst_service.h>
#include <app/purchasing/supplier_record.h>
#include <app/purchasing/supplier_writes.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

namespace purchasing {

using store::Record;

namespace {

// Widgets are held by guarded pointers because the dialog's widget tree owns them; the records and
// flags belong to the state itself. An empty `editing` means an add.
struct SupplierSheetState {
  QPointer<ui::DialogBox> dialog;
  QPointer<ui::CustomTextFromField> name, phone, address, stateText, gstNo;
  QPointer<ui::FormDropDown> stateChoice;  // with a GST tax only
  // `fetch` and `fetching` are set with a GST tax only, and trade places while a lookup runs.
  QPointer<QPushButton> fetch;
  QPointer<QWidget> fetching;
  QPointer<ui::PrimaryButton> save;
  std::optional<Record> editing;
  // A copy handed over when the sheet opens; the duplicate name check reads this list, not the
  // store.
  std::vector<Record> list;
  // `writing` and `looking` each stop a second run of their own coroutine; neither blocks the
  // other.
  bool writing = false, looking = false, saved = false;
};

// With the drop-down present, an index above 0 gives the state. Index 0 is only the hint, so the
// hidden text field answers instead: a stored state that kStates doesn't list gives findData -1,
// hence index 0, and still comes through an edit unchanged.
SupplierForm sheetForm(const SupplierSheetState& st) {
  SupplierForm f;
  if (st.name) f.name = st.name->text();
  if (st.phone) f.phone = st.phone->text();
  if (st.address) f.address = st.address->text();
  if (st.stateChoice)
    f.state = st.stateChoice->currentIndex() > 0 ? st.stateChoice->currentData().toString()
                                                 : (st.stateText ? st.stateText->text() : QString());
  else if (st.stateText)
    f.state = st.stateText->text();
  if (st.gstNo) f.gstNo = st.gstNo->text();
  return f;
}

// Sets both holders of the state so that they agree. An unlisted state (-1) and an empty one (0,
// the hint's own data) both land on the hint, and sheetForm then reads the text. The text is set
// here directly because setCurrentIndex does not emit `activated`.
void selectState(SupplierSheetState& st, const QString& state) {
  if (st.stateText) st.stateText->setText(state);
  if (!st.stateChoice) return;
  const int at = st.stateChoice->findData(state);
  st.stateChoice->setCurrentIndex(at > 0 ? at : 0);
}

// Checks the inputs on the UI thread, then writes on a worker. `st` is taken by value so that the
// state lives through the wait.
QCoro::Task<> saveSupplierSheet(std::shared_ptr<SupplierSheetState> st, QPointer<QWidget> page) {
  if (st->writing || !st->dialog) co_return;
  const SupplierForm form = sheetForm(*st);
  if (!form.complete()) {
    ui::Toast::show(st->dialog,
                    ui::translate(QStringLiteral("* Name, Phone, Address, and State are required fields")));
    co_return;
  }
  // An add has no id yet, so this stays empty.
  const QString editingId = st->editing ? store::text(*st->editing, "id") : QString();
  if (customers::nameTaken(st->list, form.name, editingId)) {
    ui::Toast::show(st->dialog, ui::translate(QStringLiteral("* Supplier with this name already exists")));
    co_return;
  }
  // One write at a time: a second tap while it runs does nothing.
  st->writing = true;
  if (st->save) st->save->setEnabled(false);
  // The job captures copies only: it runs off the UI thread and must not reach into the state or a
  // widget.
  auto work = ui::runInBackground([editingId, form, edit = st->editing.has_value()] {
    return edit ? updateSupplier(editingId, form) : addSupplier(form);
  });
  auto done = co_await work;
  st->writing = false;
  if (!st->dialog) co_return;
  if (st->save) st->save->setEnabled(true);
  // A job that failed as a whole brings no outcome, so a blank one carries its error to the
  // message below.
  WriteOutcome out = done.failed ? WriteOutcome{} : done.value;
  if (done.failed) out.error = done.error;
  if (!out.done()) {
    const QString reason = out.kind == WriteOutcome::Kind::Gone
                               ? ui::translate(QStringLiteral("The supplier is no longer stored."))
                               : ui::failureText(out.error, out.problem);
    ui::Toast::show(
        st->dialog,
        ui::translate(QStringLiteral("Failed to save supplier: @arg0"), {{QStringLiteral("arg0"), reason}}),
        true);
    co_return;
  }
  // Must come before done(): closing the dialog lets runSupplierSheet go on, and it reads this
  // flag rather than the dialog's result.
  st->saved = true;
  st->dialog->done(1);
  // The dialog is closed by now, so the page carries the message, if it still exists.
  if (page)
    ui::Toast::show(page, ui::translate(st->editing ? QStringLiteral("Supplier & Linked Records Updated")
                                                    : QStringLiteral("Supplier Added")));
}

// Fills name, address and state from the tax number. The clipboard is consulted only when the
// field is blank, so a typed number wins.
QCoro::Task<> performGstFetch(std::shared_ptr<SupplierSheetState> st) {
  if (st->looking || !st->dialog || !st->gstNo) co_return;
  QString typed = st->gstNo->text().trimmed();
  if (typed.isEmpty()) {
    // Only a tax number of the GSTIN's shape is taken from the clipboard.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const std::optional<QString> pasted =
        clipboard ? gstinShape(clipboard->text(QClipboard::Clipboard)) : std::nullopt;
    if (pasted) {
      st->gstNo->setText(*pasted);
      typed = *pasted;
    }
  }
  // Still empty means that the clipboard held nothing of the right shape either.
  if (typed.isEmpty()) {
    ui::Toast::show(st->dialog, ui::translate(QStringLiteral("Please enter or copy a GST number first.")));
    co_return;
  }
  st->looking = true;
  if (st->fetch) st->fetch->setVisible(false);
  if (st->fetching) st->fetching->setVisible(true);
  auto lookup = GstService::fetchGSTDetails(typed);
  const GstDetails d = co_await lookup;
  st->looking = false;
  // The sheet may have gone during the lookup; its answer is then dropped.
  if (!st->dialog) co_return;
  if (st->fetch) st->fetch->setVisible(true);
  if (st->fetching) st->fetching->setVisible(false);
  // Only status 1 fills the inputs, replacing what was typed there. With an empty trade name and
  // the legal name "ABC Stores", the name becomes "ABC Stores".
  if (d.status == 1) {
    if (st->name) st->name->setText(d.tradeName.isEmpty() ? d.legalName : d.tradeName);
    if (st->address) st->address->setText(d.address);
    selectState(*st, matchState(d.state));
    ui::Toast::show(st->dialog, ui::translate(QStringLiteral("GST details fetched successfully!")));
  } else {
    ui::Toast::show(st->dialog,
                    ui::translate(QStringLiteral("operation_failed"), {{QStringLiteral("error"), d.message}}),
                    true);
  }
}

}  // namespace

// The arguments are taken by value because the coroutine waits for as long as the sheet is open.
// The raw `page` is used only before that wait; the save handler gets the guarded `self`.
QCoro::Task<bool> runSupplierSheet(QWidget* page, std::optional<Record> editing, std::vector<Record> list,
                                   QString taxName) {
  QPointer<QWidget> self(page);
  auto st = std::make_shared<SupplierSheetState>();
  st->editing = std::move(editing);
  st->list = std::move(list);
  const bool edit = st->editing.has_value();
  const bool gst = isGstTax(taxName);

  auto* dialog = new ui::DialogBox(
      ui::translate(edit ? QStringLiteral("Edit Supplier") : QStringLiteral("Add New Supplier")), QString(),
      {}, page);
  dialog->setObjectName(edit ? QStringLiteral("editSupplierSheet") : QStringLiteral("addSupplierSheet"));
  dialog->setDismissible(true);
  dialog->setCardWidth(ui::metrics::formColumn);
  st->dialog = dialog;

  const SupplierForm start = edit ? SupplierForm::of(*st->editing) : SupplierForm{};
  auto* column = new ui::FormColumn(nullptr, ui::metrics::formColumn);
  auto field = [&](const char* name, const QString& hint, const QString& text) {
    ui::CustomTextFromField* f = column->addTextField(QString(), hint);
    f->setObjectName(QString::fromLatin1(name));
    f->setText(text);
    return f;
  };
  st->name = field("name", ui::translate(QStringLiteral("Supplier Name *")), start.name);
  st->phone = field("phone", ui::translate(QStringLiteral("Phone Number *")), start.phone);
  st->phone->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  st->address = field("address", ui::translate(QStringLiteral("Address *")), start.address);

  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  st->stateText = new ui::CustomTextFromField(ui::translate(QStringLiteral("State *")), false);
  st->stateText->setObjectName(QStringLiteral("stateText"));
  st->stateText->setText(start.state);
  // The text field stays in the row, hidden, since sheetForm falls back on it.
  if (gst) {
    st->stateText->setVisible(false);
    auto* choice = new ui::FormDropDown;
    choice->setObjectName(QStringLiteral("state"));
    // The hint takes index 0 with empty data, which is why code here tests for an index above 0.
    choice->addItem(ui::translate(QStringLiteral("State *")), QString());
    for (const char* s : kStates) choice->addItem(QString::fromUtf8(s), QString::fromUtf8(s));
    const int at = choice->findData(start.state);
    choice->setCurrentIndex(at > 0 ? at : 0);
    // `activated` fires for the user's choice only, so the setCurrentIndex calls don't come
    // through here. Capturing `st` makes no ownership cycle, as the state holds the drop-down by
    // QPointer.
    QObject::connect(choice, &QComboBox::activated, choice, [st](int index) {
      if (index > 0 && st->stateText) st->stateText->setText(st->stateChoice->itemData(index).toString());
    });
    st->stateChoice = choice;
    row->addWidget(choice, 2);
  }
  row->addWidget(st->stateText, 2);
  const QString taxLabel =
      edit ? ui::translate(QStringLiteral("@arg0 No."), {{QStringLiteral("arg0"), taxName}})
           : ui::translate(QStringLiteral("tax_number_short_label"), {{QStringLiteral("name"), taxName}});
  st->gstNo = new ui::CustomTextFromField(taxLabel, false);
  st->gstNo->setObjectName(QStringLiteral("gstNo"));
  st->gstNo->setText(start.gstNo);
  if (gst) {
    auto* end = new QWidget;
    auto* endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    // A button reads "&" as the mark of its shortcut letter: doubled, it shows.
    QPushButton* fetch = ui::DialogBox::textAction(
        ui::translate(QStringLiteral("Paste & Fetch GST")).replace(QLatin1Char('&'), QStringLiteral("&&")),
        -1, ui::Palette::ledgerFilter);
    fetch->setObjectName(QStringLiteral("fetchGst"));
    auto* ring = new QProgressBar;
    ring->setObjectName(QStringLiteral("fetchingGst"));
    // An equal minimum and maximum of 0 make the bar a busy indicator without a percentage.
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setFixedSize(48, 6);
    ring->setVisible(false);
    endRow->addWidget(fetch);
    endRow->addWidget(ring);
    st->fetch = fetch;
    st->fetching = ring;
    st->gstNo->setSuffix(end);
    QObject::connect(fetch, &QPushButton::clicked, fetch,
                     [st] { platform::fireAndForget(performGstFetch(st), QStringLiteral("GSTIN lookup")); });
  }
  // The wider one: the number and its lookup button.
  row->addWidget(st->gstNo, 3);
  column->addField(QString(), pair);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(column);
  scroll->setMinimumHeight(300);
  dialog->addBody(scroll);

  auto* save = new ui::PrimaryButton(
      edit ? ui::Palette::ledgerEdit : ui::ColorStyle::primary, ui::metrics::formButton,
      ui::translate(edit ? QStringLiteral("Update Supplier") : QStringLiteral("Save Supplier")));
  save->setObjectName(QStringLiteral("saveSupplier"));
  save->setAction(
      [st, self] { platform::fireAndForget(saveSupplierSheet(st, self), QStringLiteral("Supplier save")); });
  st->save = save;
  dialog->addBody(save);

  auto shown = ui::Navigator::showDialog(dialog, page);
  co_await shown;
  co_return st->saved;
}

}  // namespace purchasing
