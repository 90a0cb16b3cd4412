#pragma once
// The company profile screen: the company fields of the account record, its
// logo, currency symbol, invoice design and selling layout. A save merges
// only those keys into the stored record, reads it back to check the name
// and the terms, then writes the two layout preferences the selling screens
// read, and closes the screen. The person fields and the PIN belong to the
// primary user's and the PIN screens.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/tap_surface.h>
#include <app/users/company_profile.h>
#include <app/users/currency_table.h>

#include <QCoroTask>

#include <array>
#include <optional>
#include <vector>

namespace ui {
class BusyOverlay;
class CustomTextFromField;
class FormColumn;
class FormDropDown;
class PrimaryButton;
class Text;
class UploadButton;
}  // namespace ui

namespace users {

class CurrencyBox;

// The screen's own text table ("editCompany", "updateFailed", …) in the
// interface language: the language's entry, else the English one, else the
// key itself.
QString companyText(const QString& key);

// The seventeen text fields, in the order they are read from the record.
enum class CompanyField {
  name,
  email,
  phone,
  address,
  invoiceFooter,
  taxNo,
  defaultTaxRate,
  arabicName,
  buildingNo,
  additionalNo,
  streetName,
  district,
  city,
  country,
  postalCode,
  crNo,
  terms,
};
inline constexpr int kCompanyFieldCount = 17;

class EditCompanyPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  // Only the record's `id` is read: the form shows the record as stored.
  explicit EditCompanyPage(store::Record account, QWidget* parent = nullptr);

  QCoro::Task<> loadCompany();
  QCoro::Task<> _saveCompanyWithBusyIndicator();
  QCoro::Task<> _showCurrencyPicker();
  // The sheet "Photo Library" / "Camera" of the logo tile.
  QCoro::Task<> choosePictureSource();
  // Asks the platform's picker for a picture an interrupted pick left
  // behind; the desktop picker has no such query, so it only logs.
  void _checkForLostData();

  // The row the currency box shows: the selected code's, else "INR".
  const CurrencyRow& _selectedCurrency() const;
  QString selectedCurrency() const { return currencyCode_; }
  void setSelectedCurrency(const QString& code);

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const std::optional<QString>& loadError() const { return loadError_; }
  const std::optional<store::Record>& company() const { return company_; }
  const std::optional<QString>& logo() const { return logo_; }
  void setLogo(std::optional<QString> path);
  QString taxName() const { return taxName_; }
  QString invoicePrinterType() const { return printerType_; }
  QString posScreen() const { return layout_; }
  // What the form holds now.
  CompanyForm formValues() const;

  ui::CustomTextFromField* field(CompanyField which) const { return fields_[std::size_t(which)]; }
  ui::FormDropDown* printerTypeList() const { return printerList_; }
  ui::FormDropDown* layoutList() const { return layoutList_; }
  ui::UploadButton* logoTile() const { return logoTile_; }
  CurrencyBox* currencyBox() const { return currencyBox_; }
  ui::BusyOverlay* busyOverlay() const { return overlay_; }
  QWidget* failureView() const { return failure_; }
  ui::Text* taxNumberLabel() const { return taxNoLabel_; }
  ui::Text* defaultRateLabel() const { return rateLabel_; }

 Q_SIGNALS:
  void loadFinished(bool loaded);
  void saveFinished(bool saved);

 private:
  void build();
  void apply(const store::Record& record, const CompanyForm& values);
  void showState();
  void relabelTax();

  QString accountId_;
  bool idIsText_ = false;
  bool loading_ = true;
  bool saving_ = false;
  std::optional<QString> loadError_;
  std::optional<store::Record> company_;
  std::optional<QString> logo_;
  QString currencyCode_ = QStringLiteral("INR");
  QString taxName_ = QStringLiteral("VAT");
  QString printerType_ = QStringLiteral("receipt");
  QString layout_ = QStringLiteral("pos1");
  const std::vector<CurrencyRow> currencies_;

  std::array<ui::CustomTextFromField*, kCompanyFieldCount> fields_{};
  ui::FormColumn* column_ = nullptr;
  QWidget* failure_ = nullptr;
  ui::UploadButton* logoTile_ = nullptr;
  CurrencyBox* currencyBox_ = nullptr;
  ui::FormDropDown* printerList_ = nullptr;
  ui::FormDropDown* layoutList_ = nullptr;
  ui::Text* taxNoLabel_ = nullptr;
  ui::Text* rateLabel_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
};

// The currency box of the form: the symbol in its box, the row's name on
// one line (cut with an ellipsis) and "Tap to search currencies" under it;
// a tap opens the picker.
class CurrencyBox : public ui::TapSurface {
  Q_OBJECT
 public:
  explicit CurrencyBox(QWidget* parent = nullptr);
  void setRow(const CurrencyRow& row);
  const CurrencyRow& row() const { return row_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CurrencyRow row_;
};

}  // namespace users
