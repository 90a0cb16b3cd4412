#include <app/ui/not_available_page.h>

#include <app/ui/form_column.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>

namespace ui {

NotAvailablePage::NotAvailablePage(const QString& title, QWidget* parent) : PageScaffold(title, parent) {
  setObjectName(QStringLiteral("NotAvailablePage"));
  addBackButton();
  setCentredVertically(true);
  Text* line = form()->addParagraph(QStringLiteral("This screen is not available in this version yet."));
  line->setObjectName(QStringLiteral("notAvailableMessage"));
  line->setAlignment(Qt::AlignCenter);
}

QWidget* makeRouteOrPlaceholder(const QString& name, const QString& title, const store::Record& argument) {
  if (Routes::has(name))
    if (QWidget* page = Routes::make(name, argument)) return page;
  return new NotAvailablePage(title);
}

}  // namespace ui
