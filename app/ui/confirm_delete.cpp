#include <app/ui/confirm_delete.h>

#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QPointer>
#include <QPushButton>

namespace ui {

QCoro::Task<bool> confirmDelete(QWidget* context) {
  QPointer<QWidget> self(context);
  auto* cancel = DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* ok = DialogBox::textAction(QStringLiteral("OK"), QDialog::Accepted, ColorStyle::error);
  ok->setObjectName(QStringLiteral("ok"));
  auto* dialog =
      new DialogBox(QStringLiteral("Delete"), QStringLiteral("Are you sure?"), {cancel, ok}, context);
  dialog->setObjectName(QStringLiteral("deleteDialog"));
  auto asking = Navigator::showDialog(dialog, context);
  const int answer = co_await asking;
  co_return self&& answer == QDialog::Accepted;
}

}  // namespace ui
