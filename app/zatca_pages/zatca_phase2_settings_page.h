#pragma once
// The one screen on which the owner prepares phase-2 e-invoicing: the
// gateway environment, the taxpayer and device details, onboarding with a
// one-time password, the production credential, the processing switch and
// the reset of an environment. It reads and writes only through the
// credential store and the onboarding service, always naming the
// environment it shows.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>
#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_phase2_config.h>

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace ui {
class CustomTextFromField;
class FormField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace zatca {

class EnvironmentSegment;
class ProcessingSwitch;
class StepRow;
class NoticeBox;

class ZatcaPhase2SettingsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  // `account`: the signed-in record, as the settings hub passes it; the
  // defaults come from the company profile.
  explicit ZatcaPhase2SettingsPage(store::Record account, QWidget* parent = nullptr);
  ~ZatcaPhase2SettingsPage() override;

  // ---- the page's steps, each awaited by its tests
  QCoro::Task<> _load();
  QCoro::Task<> _changeEnvironment(ZatcaEnvironment target);
  QCoro::Task<> _save();
  QCoro::Task<> _requestCompliance();
  QCoro::Task<> _issueProduction();
  QCoro::Task<> _setProcessing(bool on);
  QCoro::Task<> _confirmReset();

  // ---- what the screen holds, for its tests
  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  ZatcaEnvironment environment() const { return environment_; }
  const std::optional<ZatcaPhase2Status>& status() const { return status_; }
  bool vatMismatch() const { return vatMismatch_; }
  ui::CustomTextFromField* field(const QString& key) const { return fields_.value(key); }
  ui::FormField* fieldGroup(const QString& key) const { return groups_.value(key); }
  ui::CustomTextFromField* otpField() const { return otp_; }
  ui::FormField* otpGroup() const { return otpGroup_; }
  EnvironmentSegment* segment(ZatcaEnvironment environment) const;
  ui::PrimaryButton* saveButton() const { return save_; }
  ui::PrimaryButton* connectButton() const { return connect_; }
  ui::PrimaryButton* complianceButton() const { return compliance_; }
  ui::PrimaryButton* productionButton() const { return production_; }
  QWidget* processingSwitch() const;
  bool processingOn() const;
  QPushButton* resetButton() const { return reset_; }
  QWidget* mismatchNotice() const;
  // Done marks of the five integration steps, in order.
  QList<bool> stepsDone() const;
  // The last notice the page showed, and whether it was an error.
  const QString& lastNotice() const { return lastNotice_; }
  bool lastNoticeWasError() const { return lastNoticeError_; }

  // The environment's texts of the page.
  static QString environmentName(ZatcaEnvironment environment);
  static QString csidScope(ZatcaEnvironment environment);

 private:
  void build();
  void refresh();
  QString value(const QString& key) const;
  static QString digits(const QString& value);
  ZatcaPhase2Config config() const;
  void writeValues(const store::Record& values, bool onlyExisting);
  bool validate();
  void setBusy(bool busy);
  QCoro::Task<> run(std::function<QCoro::Task<>()> action, QString success);
  void show(const QString& text, bool error);
  QCoro::Task<bool> confirm(const QString& title, const QString& text, const QString& yes,
                            const QString& objectName, bool warningSign);

  store::Record account_;
  QMap<QString, ui::CustomTextFromField*> fields_;
  QMap<QString, ui::FormField*> groups_;
  ui::CustomTextFromField* otp_ = nullptr;
  ui::FormField* otpGroup_ = nullptr;
  std::optional<ZatcaPhase2Status> status_;
  ZatcaEnvironment environment_ = ZatcaEnvironment::sandbox;
  bool vatMismatch_ = false;
  bool loading_ = true;
  bool busy_ = false;
  bool built_ = false;
  QString lastNotice_;
  bool lastNoticeError_ = false;

  ui::Text* bannerTitle_ = nullptr;
  ui::Text* bannerLine_ = nullptr;
  QList<EnvironmentSegment*> segments_;
  ui::Text* selectorHelp_ = nullptr;
  QList<StepRow*> steps_;
  ui::PrimaryButton* save_ = nullptr;
  ui::Text* onboardingHeading_ = nullptr;
  NoticeBox* notice_ = nullptr;
  NoticeBox* mismatch_ = nullptr;
  ui::PrimaryButton* connect_ = nullptr;
  ui::PrimaryButton* compliance_ = nullptr;
  ui::PrimaryButton* production_ = nullptr;
  ProcessingSwitch* switch_ = nullptr;
  ui::Text* switchLabel_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace zatca
