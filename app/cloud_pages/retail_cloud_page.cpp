/*
 * Builds the store-link settings form and runs its three asynchronous jobs: loading the saved
 * settings, saving them, and uploading the catalogue and reports. Every handler changes a flag or
 * field and then calls redraw(), which derives the token masking, both link texts and the button
 * states from that state. The constructor starts read(), and until it finishes loading_ makes
 * save() and sync() return at once; after that busy_ lets only one of those two run at a time.
 * Each job collects its failure as text and reports it on the status line.
 */
#include <app/cloud_pages/retail_cloud_page.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/public_links.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud_pages/cloud_icons.h>
#include <app/core/failure.h>
#include <app/platform/preferences.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/translate.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace cloud {

namespace {

// A core::Failure is passed on whole so that failureText can work from the failure itself; any
// other exception has only its what() bytes, read as UTF-8.
QString shownError(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return ui::failureText(*f);
  return ui::failureText(QString::fromUtf8(e.what()));
}

// A public link of the typed slug, or the sentence saying why there is none.
QString linkOrReason(PublicPage page, const QString& slug) {
  // The refusal becomes the displayed text because redraw() runs on each change of the slug, so a
  // half-typed slug must give a sentence and not an exception.
  try {
    return publicLink(page, slug);
  } catch (const core::Failure& f) {
    return ui::translate(f.message());
  }
}

ui::Text* selectableText(ui::FormColumn* f) {
  auto* text = new ui::Text;
  text->setSoftWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  f->addWidget(text);
  return text;
}

}  // namespace

RetailCloudPage::RetailCloudPage(QWidget* parent) : PageScaffold(QStringLiteral("Cloud Menu"), parent) {
  setObjectName(QStringLiteral("RetailCloudPage"));
  addBackButton();
  ui::FormColumn* f = form();
  f->addParagraph(QStringLiteral(
      "Same OrbayRest server, Tunnel and domain. Use a NEW Retail slug and private store token."));

  slug_ = new ui::CustomTextFromField(QString(), false);
  slug_->setObjectName(QStringLiteral("cloudSlug"));
  ui::FormField* slugRow = f->addField(QStringLiteral("Retail store ID (e.g. @arg0)"), slug_);
  // addField was given the label with its placeholder still in it; this second call supplies the
  // value for @arg0.
  slugRow->label()->setText(QStringLiteral("Retail store ID (e.g. @arg0)"),
                            {{QStringLiteral("arg0"), pilotSlug()}});
  // redraw() touches widgets created further down, so nothing before the end of the constructor
  // may change the slug text.
  connect(slug_, &ui::CustomTextFromField::textChanged, this, [this] { redraw(); });

  token_ = new ui::CustomTextFromField(QString(), true);
  token_->setObjectName(QStringLiteral("cloudToken"));
  if (QLineEdit* line = token_->lineEdit()) {
    line->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  }
  eye_ = new QToolButton;
  eye_->setObjectName(QStringLiteral("tokenEye"));
  eye_->setAutoRaise(true);
  eye_->setCursor(Qt::PointingHandCursor);
  // The click only flips the flag; redraw() applies it to the field, the icon and the tooltip
  // together, so the three cannot disagree.
  connect(eye_, &QToolButton::clicked, this, [this] {
    tokenHidden_ = !tokenHidden_;
    redraw();
  });
  token_->setSuffix(eye_);
  f->addField(QStringLiteral("Private Retail cloud token (saved on this device)"), token_);

  // The returned task is dropped on purpose: save() catches standard exceptions itself and reports
  // through the status line, so there is no result to wait for.
  saveButton_ = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                      QStringLiteral("Save Retail Cloud Settings"), [this] { (void)save(); });
  saveButton_->setObjectName(QStringLiteral("saveCloud"));
  f->addWidget(saveButton_);

  syncButton_ = new QPushButton(ui::buttonText(QStringLiteral("Sync Retail Catalog & Reports")));
  syncButton_->setObjectName(QStringLiteral("syncCloud"));
  syncButton_->setIcon(ui::makeIcon(ui::IconKind::cloudUpload, ui::ColorStyle::primary));
  ui::setVariant(syncButton_, "loginOutline", "primary");
  syncButton_->setMinimumHeight(ui::metrics::barButton);
  connect(syncButton_, &QPushButton::clicked, this, [this] { (void)sync(); });
  f->addWidget(syncButton_);

  menuLink_ = selectableText(f);
  menuLink_->setObjectName(QStringLiteral("menuLink"));
  reportsLink_ = selectableText(f);
  reportsLink_->setObjectName(QStringLiteral("reportsLink"));

  auto* warning =
      new ui::Text(QStringLiteral("Online order import / automatic stock deduction is not enabled in this "
                                  "version. Do not accept live web "
                                  "payments until order ingestion and inventory are tested."));
  warning->setSoftWrap(true);
  warning->setColor(ui::Palette::checkoutNoticeText);
  f->addWidget(warning);

  status_ = new ui::Text;
  status_->setObjectName(QStringLiteral("cloudStatus"));
  status_->setSoftWrap(true);
  f->addWidget(status_);

  redraw();
  setBusy(true);
  (void)read();
}

QString RetailCloudPage::statusText() const { return status_->shownText(); }
QString RetailCloudPage::menuLinkText() const { return menuLink_->shownText(); }
QString RetailCloudPage::reportsLinkText() const { return reportsLink_->shownText(); }

// The key may contain @arg0, which is replaced by the value; an empty key clears the line.
void RetailCloudPage::setStatus(const QString& key, const QString& value) {
  if (key.isEmpty())
    status_->setText(QString());
  else
    status_->setText(key, {{QStringLiteral("arg0"), value}});
}

void RetailCloudPage::redraw() {
  token_->setObscure(tokenHidden_);
  eye_->setIcon(eyeIcon(!tokenHidden_, ui::Palette::textMuted));
  eye_->setToolTip(ui::translate(tokenHidden_ ? QStringLiteral("Show token") : QStringLiteral("Hide token")));
  const QString typed = slug_->text().trimmed();
  // A blank or all-space field shows the links of pilotSlug(); the field itself stays as typed.
  const QString slug = typed.isEmpty() ? pilotSlug() : typed;
  menuLink_->setText(QStringLiteral("Vendaro menu: @arg0"),
                     {{QStringLiteral("arg0"), linkOrReason(PublicPage::OnlineShop, slug)}});
  reportsLink_->setText(QStringLiteral("Reports: @arg0"),
                        {{QStringLiteral("arg0"), linkOrReason(PublicPage::Reports, slug)}});
  saveButton_->setEnabled(!busy_);
  syncButton_->setEnabled(!busy_);
}

QCoro::Task<> RetailCloudPage::read() {
  // The page can be destroyed while the coroutine is suspended. Locals live on in the coroutine
  // frame, but members may be touched only after the check of this pointer.
  QPointer<RetailCloudPage> self(this);
  bool saved = false;
  QString slug;
  QString failure;
  try {
    slug = RetailCloudSync::slug();
    auto reading = readCloudToken();
    // Only whether a token exists is kept; the token itself is never put into the field.
    saved = !(co_await reading).isEmpty();
  } catch (const std::exception& e) {
    failure = shownError(e);
  }
  if (!self) co_return;
  // Cleared on failure too, so that save() and sync() become usable even when the saved settings
  // could not be read.
  loading_ = false;
  setBusy(false);
  if (!failure.isEmpty()) {
    setStatus(QStringLiteral("Could not load saved Retail cloud settings: @arg0"), failure);
    co_return;
  }
  slug_->setText(slug);
  token_->clear();
  tokenHidden_ = true;
  setStatus(saved ? QString() : QStringLiteral("No private Retail cloud token saved yet."));
  redraw();
}

QCoro::Task<> RetailCloudPage::save() {
  if (busy_ || loading_) co_return;
  QPointer<RetailCloudPage> self(this);
  // Both fields are copied before the first suspension, so typing during the save does not change
  // what is stored or compared.
  const QString slug = slug_->text().trimmed();
  QString token = token_->text().trimmed();
  // Set before any co_await, so a second click handled while this save is suspended returns at the
  // guard above.
  busy_ = true;
  setStatus(QString());
  redraw();
  QString failure;
  QString stored;
  try {
    // An empty field means "keep the saved token". It is read here because configure() takes slug
    // and token together; if none is saved, token stays empty and the check below refuses it.
    if (token.isEmpty()) {
      auto reading = readCloudToken();
      token = co_await reading;
    }
    auto configuring = RetailCloudSync::configure(slug, token);
    co_await configuring;
    // Read back from storage, not from anything held here.
    stored = platform::Preferences::getString(QString::fromLatin1(kCloudSlugPreference)).value_or(QString());
    auto rereading = readCloudToken();
    const QString storedToken = co_await rereading;
    // The slug is compared in lower case: typing "MyShop" passes only if "myshop" is read back.
    // The token must match exactly, apart from the outer spaces trimmed above.
    if (stored != slug.toLower() || storedToken.isEmpty() || storedToken != token)
      throw core::Failure(core::FailureKind::Refused,
                          QStringLiteral("Settings could not be verified in device storage."));
  } catch (const std::exception& e) {
    failure = shownError(e);
  }
  if (!self) co_return;
  if (failure.isEmpty()) {
    // The field takes the slug as stored, and the token is cleared so it does not linger on
    // screen. After a failure both fields keep what was typed, ready for another try.
    slug_->setText(stored);
    token_->clear();
    tokenHidden_ = true;
    setStatus(QStringLiteral("Retail cloud settings saved on this device."));
  } else {
    setStatus(QStringLiteral("Save failed: @arg0"), failure);
  }
  // Must come before redraw(), which enables the buttons from this flag.
  busy_ = false;
  redraw();
}

QCoro::Task<> RetailCloudPage::sync() {
  if (busy_ || loading_) co_return;
  QPointer<RetailCloudPage> self(this);
  busy_ = true;
  setStatus(QStringLiteral("Syncing..."));
  redraw();
  QString result;
  QString failure;
  try {
    auto syncing = RetailCloudSync::syncAll();
    result = co_await syncing;
  } catch (const std::exception& e) {
    failure = shownError(e);
  }
  if (!self) co_return;
  // The result text goes in as the status key with no value, whereas a failure is inserted into a
  // fixed sentence.
  if (failure.isEmpty())
    setStatus(result);
  else
    setStatus(QStringLiteral("Sync failed: @arg0"), failure);
  busy_ = false;
  redraw();
}

}  // namespace cloud
