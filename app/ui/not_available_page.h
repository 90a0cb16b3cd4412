#pragma once
// The page a screen opens in place of one that is not part of this build yet:
// its title, a back button and one plain sentence.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

namespace ui {

class NotAvailablePage : public PageScaffold {
  Q_OBJECT
 public:
  explicit NotAvailablePage(const QString& title, QWidget* parent = nullptr);

  static inline const QString kMessage = QStringLiteral("This screen is not available in this version yet.");
};

// The page of route `name` built from `argument`, or a NotAvailablePage
// titled `title` when no screen is registered under that name yet.
QWidget* makeRouteOrPlaceholder(const QString& name, const QString& title,
                                const store::Record& argument = store::Record::object());

}  // namespace ui
