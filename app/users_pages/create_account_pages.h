#pragma once
// The first-run wizard: four steps and a result screen. Each step is a page
// of the navigator, opened above the one before it and handed everything
// collected so far; nothing is stored before step 4's "Finish", which
// replaces the whole wizard by the result page.
//
// The root screen starts it with
//   navigator->replaceAll(new users::CreateAccount1Page);

#include <app/ui/controls_text_field.h>
#include <app/ui/page_scaffold.h>
#include <app/users/account_record.h>
#include <app/users/currency_table.h>

#include <QCoroTask>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QComboBox;
class QToolButton;

namespace ui {
class FormDropDown;
class PrimaryButton;
class Text;
}  // namespace ui

namespace users {

class TaxSchemeToggle;

// What every step looks like: a top bar with the back arrow (steps 2 to 4)
// and "Step n/4" at its end, the form in a centred column that stays in the
// middle of the page while it fits, and a bottom bar with the step's button.
class CreateAccountStepPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  int step() const { return step_; }
  QToolButton* backButton() const { return back_; }  // null on step 1
  ui::Text* stepLabel() const { return stepLabel_; }
  ui::PrimaryButton* actionButton() const { return action_; }

 protected:
  CreateAccountStepPage(int step, const QString& actionText, QWidget* parent);

  // A label above its field, with the gap after the group.
  ui::Text* addLabelled(const QString& label, QWidget* field);
  // A heading above an empty line.
  ui::Text* addHeading(const QString& text);
  ui::CustomTextFromField* makeField(const QString& hint, bool obscure,
                                     ui::CustomTextFromField::KeyboardType keyboard);

  // Tab walks `fields` in this order and then reaches the step's button;
  // the first of them takes the focus when the page gets it.
  void setKeyboardOrder(std::initializer_list<QWidget*> fields);
  void focusInEvent(QFocusEvent* event) override;

  virtual void onAction() = 0;
  // Opens the next step above this one.
  void openNext(QWidget* page);

 private:
  void goBack();

  int step_;
  QToolButton* back_ = nullptr;
  ui::Text* stepLabel_ = nullptr;
  ui::PrimaryButton* action_ = nullptr;
  QWidget* first_ = nullptr;
};

// Step 1: company name, e-mail, phone and address.
class CreateAccount1Page : public CreateAccountStepPage {
  Q_OBJECT
 public:
  explicit CreateAccount1Page(QWidget* parent = nullptr);

  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* emailField() const { return email_; }
  ui::CustomTextFromField* phoneField() const { return phone_; }
  ui::CustomTextFromField* addressField() const { return address_; }
  // The brand above the form: the company picture of the asset bundle.
  QWidget* brand() const { return brand_; }

 protected:
  void onAction() override;

 private:
  QWidget* brand_;
  ui::CustomTextFromField* name_;
  ui::CustomTextFromField* email_;
  ui::CustomTextFromField* phone_;
  ui::CustomTextFromField* address_;
};

// Step 2: the primary user's PIN and its confirmation.
class CreateAccount2Page : public CreateAccountStepPage {
  Q_OBJECT
 public:
  // Takes name, e-mail, phone and address from step 1.
  explicit CreateAccount2Page(AccountSetup entries, QWidget* parent = nullptr);

  const AccountSetup& entries() const { return entries_; }
  ui::CustomTextFromField* pinField() const { return pin_; }
  ui::CustomTextFromField* confirmField() const { return confirm_; }

 protected:
  void onAction() override;

 private:
  AccountSetup entries_;
  ui::CustomTextFromField* pin_;
  ui::CustomTextFromField* confirm_;
};

// Step 3: tax scheme, CR number, tax number, default rate and currency.
class CreateAccount3Page : public CreateAccountStepPage {
  Q_OBJECT
 public:
  // Takes the entries of steps 1 and 2 (the PIN already trimmed).
  explicit CreateAccount3Page(AccountSetup entries, QWidget* parent = nullptr);

  const AccountSetup& entries() const { return entries_; }
  const QString& taxName() const { return taxName_; }
  const QString& selectedCurrency() const { return currencyCode_; }
  const std::vector<CurrencyRow>& currencies() const { return currencies_; }

  TaxSchemeToggle* taxToggle() const { return toggle_; }
  ui::Text* taxNumberLabel() const { return taxNumberLabel_; }
  ui::Text* taxRateLabel() const { return taxRateLabel_; }
  ui::CustomTextFromField* crNumberField() const { return crNumber_; }
  ui::CustomTextFromField* taxNumberField() const { return taxNumber_; }
  ui::CustomTextFromField* taxRateField() const { return taxRate_; }
  QComboBox* currencyList() const { return currencyList_; }

 protected:
  void onAction() override;

 private:
  void toggleTaxScheme();
  void chooseCurrency(int index);

  AccountSetup entries_;
  QString taxName_ = QStringLiteral("VAT");
  QString currencyCode_ = QString::fromLatin1(kDefaultWizardCurrencyCode);
  const std::vector<CurrencyRow> currencies_;
  TaxSchemeToggle* toggle_;
  ui::Text* taxNumberLabel_;
  ui::Text* taxRateLabel_;
  ui::CustomTextFromField* crNumber_;
  ui::CustomTextFromField* taxNumber_;
  ui::CustomTextFromField* taxRate_;
  QComboBox* currencyList_;
};

// Step 4: the summary; "Finish" stores the account record.
class CreateAccount4Page : public CreateAccountStepPage {
  Q_OBJECT
 public:
  // Takes every entry: the PIN as four digits, the rate as a number and the
  // currency as the chosen row's symbol.
  explicit CreateAccount4Page(AccountSetup entries, QWidget* parent = nullptr);

  const AccountSetup& entries() const { return entries_; }

 protected:
  void onAction() override;

 private:
  QCoro::Task<> finish();

  AccountSetup entries_;
  bool finished_ = false;
};

// The last screen: tells whether the account was stored. Stored, its button
// leads to the login; not stored, back to step 1 of a new wizard, since the
// login could not sign anybody in.
class CreateAccountResultPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CreateAccountResultPage(bool stored, QWidget* parent = nullptr);

  bool stored() const { return stored_; }
  ui::PrimaryButton* actionButton() const { return bottomButton(); }

 private:
  void onAction();

  bool stored_;
};

}  // namespace users
