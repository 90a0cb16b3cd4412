#include <app/dashboard/dashboard_page.h>

#include <app/platform/retail_window.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace dashboard {

namespace {

ui::Text* centredText(const QString& key, const ui::TextStyle& style, const QColor& color, QWidget* parent) {
  auto* t = new ui::Text(key, parent);
  t->setTextStyle(style.font(), color);
  t->setAlignment(Qt::AlignCenter);
  t->setWordWrap(true);
  return t;
}

}  // namespace

DashboardPage::DashboardPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(QStringLiteral("app_name"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("DashboardPage"));
  setTone(Tone::colored, ui::ColorStyle::primary);
  setBodyColor(ui::ColorStyle::background200);
  auto* logoutButton = new ui::PrimaryButton(ui::ColorStyle::error, ui::metrics::barButton,
                                             QStringLiteral("logout"), [this] { logout(); });
  logoutButton->setObjectName(QStringLiteral("logout"));
  logoutButton->setCornerRadius(ui::radius::m);
  logoutButton->setMinimumWidth(120);
  addTrailing(logoutButton);
  setCentredVertically(true);

  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("signedInCard"));
  ui::setVariant(card, "card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::xxxl, ui::space::xxl, ui::space::xxxl, ui::space::xxl);
  column->setSpacing(ui::space::s);
  column->addWidget(centredText(QStringLiteral("Signed in"), ui::type::body, ui::ColorStyle::text200, card));
  // A person's or a company's name is shown as it is, never looked up as a
  // text key; a long one is cut on its line, whole in the tooltip.
  name_ = new ui::ElidedLabel(userName(), card);
  name_->setObjectName(QStringLiteral("userName"));
  name_->setFont(ui::type::display.font());
  QPalette np = name_->palette();
  np.setColor(QPalette::WindowText, ui::ColorStyle::text100);
  name_->setPalette(np);
  name_->setAlignment(Qt::AlignCenter);
  column->addWidget(name_);
  auto* role = centredText(isStaffUser() ? QStringLiteral("Staff") : QStringLiteral("Admin"),
                           ui::type::bodyLarge, ui::ColorStyle::primary, card);
  role->setObjectName(QStringLiteral("userRole"));
  column->addWidget(role);
  column->addSpacing(ui::space::s);
  column->addWidget(
      centredText(QStringLiteral("The dashboard's screens are not available in this version yet."),
                  ui::type::body, ui::ColorStyle::text200, card));
  form()->addWidget(card);

  // Until the hub's tiles exist, the work periods screen opens from here.
  form()->addSpacing(ui::space::xl);
  auto* workPeriods = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                            QStringLiteral("wp_title"), [this] { openWorkPeriods(); });
  workPeriods->setObjectName(QStringLiteral("workPeriods"));
  workPeriods->setCornerRadius(ui::radius::m);
  form()->addWidget(workPeriods);

  // After the first frame, while still shown: the maximised framed window.
  QTimer::singleShot(0, this, [] { platform::RetailWindow::send(2); });
}

bool DashboardPage::isStaffUser() const {
  return store::text(account_, "role") == QLatin1String("waiter") ||
         store::text(account_, "userType") == QLatin1String("waiter");
}

QString DashboardPage::userName() const {
  QString name = store::text(account_, "name").trimmed();
  if (name.isEmpty()) name = store::text(account_, "username").trimmed();
  if (name.isEmpty()) name = store::text(account_, "email").trimmed();
  return name;
}

void DashboardPage::openWorkPeriods() {
  auto* nav = ui::Navigator::of(this);
  if (!nav) return;
  if (QWidget* page = ui::Routes::make(ui::routes::kWorkPeriods, account_)) (void)nav->push(page);
}

void DashboardPage::logout() {
  auto* nav = ui::Navigator::of(this);
  if (!nav) return;
  if (QWidget* login = ui::Routes::make(ui::routes::kLogin)) nav->replaceAll(login);
}

}  // namespace dashboard
