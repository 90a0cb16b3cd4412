#include <app/ui/ledger_payment.h>

#include <app/platform/tasks.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/text.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

std::shared_ptr<LedgerPaymentDialog> makeLedgerPaymentDialog(QWidget* parent, const LedgerPaymentTexts& texts,
                                                             const LedgerPaymentLook& look) {
  auto st = std::make_shared<LedgerPaymentDialog>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(styledText(texts.prompt, type::body, ColorStyle::text200));
  st->amount = new CustomTextFromField(texts.amount, false);
  st->amount->setObjectName(QStringLiteral("amount"));
  st->amount->setKeyboardType(CustomTextFromField::KeyboardType::decimal);
  column->addWidget(st->amount);
  column->addWidget(styledText(texts.method, type::label, ColorStyle::text100));
  st->method = new FormDropDown;
  st->method->setObjectName(QStringLiteral("method"));
  for (const auto& [shown, key] : texts.methods) st->method->addItem(shown, key);
  column->addWidget(st->method);
  column->addWidget(styledText(texts.date, type::label, ColorStyle::text100));
  // A flat button in the dialog's own look: the day, and a tap picks another.
  st->date =
      DialogBox::textAction(st->paymentDate.toString(QStringLiteral("dd/MM/yyyy")), -1, ColorStyle::text100);
  st->date->setObjectName(QStringLiteral("paymentDate"));
  st->date->setIcon(makeIcon(IconKind::document, ColorStyle::text200));
  column->addWidget(st->date);
  column->addWidget(styledText(texts.by, type::label, ColorStyle::text100));
  auto* by = new CustomTextFromField(QString(), false);
  by->setObjectName(QString::fromLatin1(look.byName));
  by->setText(texts.byName);
  by->lineEdit()->setReadOnly(true);
  column->addWidget(by);

  QPushButton* cancel = DialogBox::textAction(texts.cancel, 0, ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* confirm = DialogBox::textAction(texts.confirm, -1, look.confirmColor);
  confirm->setObjectName(QStringLiteral("confirmPayment"));
  st->confirm = confirm;
  auto* dialog = new DialogBox(texts.title, QString(), {cancel, confirm}, parent);
  dialog->setObjectName(QString::fromLatin1(look.dialogName));
  dialog->addBody(body);
  st->dialog = dialog;

  QObject::connect(st->date, &QPushButton::clicked, dialog,
                   [st, title = texts.date, bounds = look.bounds, task = look.pickTaskName] {
                     platform::fireAndForget(
                         [](std::shared_ptr<LedgerPaymentDialog> s, QString t, DayBounds b) -> QCoro::Task<> {
                           auto picking = pickDay(s->dialog, t, s->paymentDate.date(), b);
                           const std::optional<QDate> day = co_await picking;
                           if (!day || !s->dialog) co_return;
                           // The picked day at the time of picking.
                           s->paymentDate = QDateTime(*day, QTime::currentTime());
                           if (s->date)
                             s->date->setText(s->paymentDate.toString(QStringLiteral("dd/MM/yyyy")));
                         }(st, title, bounds),
                         task);
                   });
  return st;
}

}  // namespace ui
