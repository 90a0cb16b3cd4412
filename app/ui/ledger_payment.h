#pragma once
// The payment dialog of a party's ledger: the amount, the method, the day
// (a tap picks another) and who takes it, with cancel and confirm. The page
// connects the confirm button and writes the payment itself.

#include <app/ui/date_pickers.h>

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QPushButton;
class QWidget;

namespace ui {

class CustomTextFromField;
class DialogBox;
class FormDropDown;

// What the dialog's callbacks share while it is open.
struct LedgerPaymentDialog {
  QPointer<DialogBox> dialog;
  QPointer<CustomTextFromField> amount;
  QPointer<FormDropDown> method;
  QPointer<QPushButton> confirm;
  QPointer<QPushButton> date;
  QDateTime paymentDate = QDateTime::currentDateTime();
  bool writing = false;
};

struct LedgerPaymentTexts {
  QString title, prompt, amount, method, date, by, byName, cancel, confirm;
  std::vector<std::pair<QString, QString>> methods;  // shown text, stored key
};

// Details a page keeps its own: the dialog's and the by field's names, the
// confirm colour, the bounds of the day picker and the picking task's name.
struct LedgerPaymentLook {
  const char* dialogName;
  const char* byName;
  QColor confirmColor;
  DayBounds bounds;
  QString pickTaskName;
};

std::shared_ptr<LedgerPaymentDialog> makeLedgerPaymentDialog(QWidget* parent, const LedgerPaymentTexts& texts,
                                                             const LedgerPaymentLook& look);

}  // namespace ui
