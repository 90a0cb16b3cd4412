/*
 * Builds a form for a current PIN and a twice-typed new PIN, passes them to linkReportPin() and
 * shows the outcome. The constructor lays out the widgets and ends in redraw(), which derives the
 * store line, button, status and link from slug_, busy_, linked_ and the status text. The button
 * starts link(), a coroutine that copies and empties the fields, awaits the reply, records it in
 * those members and redraws.
 */
#include <app/cloud_pages/retail_report_login_link_page.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/public_links.h>
#include <app/cloud/report_pin_link.h>
#include <app/core/failure.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

namespace cloud {

namespace {

// Length limit and validator both cap the entry at four digits, but the pattern accepts fewer too,
// so a half-typed PIN reaches link() as it is. The validator is a child of the line edit and goes
// with it.
ui::CustomTextFromField* pinField(ui::FormColumn* f, const QString& label, const QString& name) {
  auto* field = new ui::CustomTextFromField(QString(), true);
  field->setObjectName(name);
  field->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  if (QLineEdit* line = field->lineEdit()) {
    line->setMaxLength(4);
    line->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), line));
    line->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  f->addField(label, field);
  return field;
}

ui::Text* selectable(ui::FormColumn* f, const QString& name) {
  auto* text = new ui::Text;
  text->setObjectName(name);
  text->setSoftWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f->addWidget(text);
  return text;
}

// Takes the first of name, username and id that is present, not null and not empty as text: with a
// null name and the username "ana" the page shows "ana". A record that is no object gets the
// translated default.
QString accountName(const store::Record& user) {
  for (const char* key : {"name", "username", "id"}) {
    if (!user.is_object() || !user.contains(key) || user[key].is_null()) continue;
    const QString value = QString::fromStdString(store::textOf(user[key]));
    if (!value.isEmpty()) return value;
  }
  return ui::translate(QStringLiteral("Signed-in user"));
}

}  // namespace

RetailReportLoginLinkPage::RetailReportLoginLinkPage(store::Record user, QWidget* parent)
    : PageScaffold(QStringLiteral("Link Report Login"), parent), user_(std::move(user)) {
  setObjectName(QStringLiteral("RetailReportLoginLinkPage"));
  addBackButton();
  ui::FormColumn* f = form();

  auto* lock = new QLabel;
  lock->setPixmap(ui::makeIcon(ui::IconKind::padlock, ui::ColorStyle::primary).pixmap(2 * ui::metrics::icon));
  f->addWidget(lock, Qt::AlignHCenter);
  f->addHeading(QStringLiteral("OrbayRetail Online Reports Login"));

  // The slug is read once here and replaced only by one a reply confirms.
  slug_ = storeSlug();
  store_ = new ui::Text;
  store_->setObjectName(QStringLiteral("reportStore"));
  f->addWidget(store_);
  // The name comes from the member user_, because the parameter was moved from in the initialiser
  // list.
  auto* account =
      new ui::Text(QStringLiteral("Android account: @arg0"), {{QStringLiteral("arg0"), accountName(user_)}});
  account->setObjectName(QStringLiteral("reportAccount"));
  f->addWidget(account);

  current_ = pinField(f, QStringLiteral("Current Android account PIN"), QStringLiteral("currentPin"));
  if (auto* row = qobject_cast<ui::FormField*>(current_->parentWidget()))
    row->setHint(QStringLiteral("Verified on this device only"));
  fresh_ = pinField(f, QStringLiteral("New Online Reports PIN (4 digits)"), QStringLiteral("newPin"));
  confirm_ = pinField(f, QStringLiteral("Confirm Online Reports PIN"), QStringLiteral("confirmPin"));

  // A QCoro task starts when called and goes on after its handle is dropped, so the result can be
  // discarded.
  button_ = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                  QStringLiteral("Link / Update Reports PIN"), [this] { (void)link(); });
  button_->setObjectName(QStringLiteral("linkReportPin"));
  f->addSpacing(ui::space::s);
  f->addWidget(button_);

  status_ = selectable(f, QStringLiteral("reportPinStatus"));
  link_ = selectable(f, QStringLiteral("reportPinLink"));

  auto* note = new ui::Text(
      QStringLiteral("The Android account PIN never leaves this device. Only the new Reports PIN is sent "
                     "over HTTPS with the "
                     "saved store token. Updating the Reports PIN invalidates previous web sessions."));
  note->setSoftWrap(true);
  note->setColor(ui::Palette::textMuted);
  f->addWidget(note);
  // Comes last because redraw() uses store_, button_, status_ and link_ without null checks.
  redraw();
}

// The fields still exist here: the QWidget base destructor deletes the children after this body.
RetailReportLoginLinkPage::~RetailReportLoginLinkPage() { clearPins(); }

// A screen that goes (or is covered) keeps no PIN behind it.
void RetailReportLoginLinkPage::hideEvent(QHideEvent* event) {
  clearPins();
  PageScaffold::hideEvent(event);
}

QString RetailReportLoginLinkPage::statusText() const { return status_->shownText(); }
QString RetailReportLoginLinkPage::storeText() const { return store_->shownText(); }
QString RetailReportLoginLinkPage::reportsLinkText() const {
  // isVisible() is also false while a parent is hidden, so the link reads as empty until the page
  // is shown.
  return link_->isVisible() ? link_->shownText() : QString();
}

void RetailReportLoginLinkPage::clearPins() {
  for (ui::CustomTextFromField* field : {current_, fresh_, confirm_})
    if (field) field->clear();
}

void RetailReportLoginLinkPage::redraw() {
  if (slug_.isEmpty())
    store_->setText(QStringLiteral("Store: @arg0"),
                    {{QStringLiteral("arg0"), ui::translate(QStringLiteral("Not configured"))}});
  else
    store_->setText(QStringLiteral("Store: @arg0"), {{QStringLiteral("arg0"), slug_}});
  button_->setLabel(busy_ ? QStringLiteral("Linking...") : QStringLiteral("Link / Update Reports PIN"));
  button_->setEnabled(!busy_);
  status_->setVisible(!status_->sourceText().isEmpty());
  status_->setColor(linked_ ? ui::Palette::messageSuccess : ui::Palette::messageError);
  QString link;
  if (!slug_.isEmpty()) {
    // A core::Failure puts its translated sentence where the link would stand, and the line shows
    // whenever that text is not empty.
    try {
      link = publicLink(PublicPage::Reports, slug_);
    } catch (const core::Failure& failure) {
      link = ui::translate(failure.message());
    }
  }
  link_->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), link}});
  link_->setVisible(!link.isEmpty());
}

QCoro::Task<> RetailReportLoginLinkPage::link() {
  if (busy_) co_return;
  // Becomes null if the page is deleted during the await; the check after it must come before any
  // member access.
  QPointer<RetailReportLoginLinkPage> self(this);
  busy_ = true;
  linked_ = false;
  status_->setText(QString());
  const QString current = current_->text();
  const QString fresh = fresh_->text();
  const QString confirm = confirm_->text();
  // The PINs leave the fields at once: nothing of them stays on screen while
  // the attempt runs, whatever its end.
  clearPins();
  redraw();
  auto linking = linkReportPin(user_, current, fresh, confirm);
  const ReportPinOutcome outcome = co_await linking;
  if (!self) co_return;
  linked_ = outcome.linked;
  if (outcome.linked) slug_ = outcome.value;
  // A bare "@arg0" means that the value is itself the sentence, so it is translated first; with
  // other texts the value goes into the slot untranslated.
  if (outcome.text == QLatin1String("@arg0"))
    status_->setText(outcome.text, {{QStringLiteral("arg0"), ui::translate(outcome.value)}});
  else
    status_->setText(outcome.text, {{QStringLiteral("arg0"), outcome.value}});
  // The fields stay editable during the await, so whatever was typed meanwhile is dropped as well.
  clearPins();
  busy_ = false;
  redraw();
}

}  // namespace cloud
