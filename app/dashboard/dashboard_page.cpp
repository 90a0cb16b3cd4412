#include <app/dashboard/dashboard_page.h>

#include <app/platform/retail_window.h>
#include <app/ui/theme.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/fonts.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace dashboard {

DashboardPage::DashboardPage(store::Record account, QWidget* parent)
    : QWidget(parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("DashboardPage"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::ColorStyle::background200);
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setAutoFillBackground(true);
  QPalette bp = bar->palette();
  bp.setColor(QPalette::Window, ui::ColorStyle::primary);
  bar->setPalette(bp);
  bar->setFixedHeight(64);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(24, 0, 16, 0);
  auto* title = new ui::Text(QStringLiteral("app_name"), bar);
  title->setFont(ui::Fonts::font(22, QFont::DemiBold));
  title->setColor(Qt::white);
  barRow->addWidget(title);
  barRow->addStretch(1);
  auto* logoutButton =
      new ui::PrimaryButton(ui::ColorStyle::error, 40, QStringLiteral("logout"), [this] { logout(); });
  logoutButton->setObjectName(QStringLiteral("logout"));
  logoutButton->setCornerRadius(8);
  logoutButton->setMinimumWidth(120);
  barRow->addWidget(logoutButton);
  column->addWidget(bar);

  column->addStretch(1);
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("signedInCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#signedInCard { background: white; border-radius: 16px; }"));
  card->setFixedWidth(520);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(32, 28, 32, 28);
  cardColumn->setSpacing(10);
  auto* signedIn = new ui::Text(QStringLiteral("Signed in"), card);
  signedIn->setFont(ui::Fonts::font(15));
  signedIn->setColor(ui::ColorStyle::text200);
  signedIn->setAlignment(Qt::AlignCenter);
  cardColumn->addWidget(signedIn);
  // A person's name is shown as it is, never looked up as a text key.
  auto* name = new QLabel(userName(), card);
  name->setObjectName(QStringLiteral("userName"));
  name->setFont(ui::Fonts::font(26, QFont::DemiBold));
  QPalette np = name->palette();
  np.setColor(QPalette::WindowText, ui::ColorStyle::text100);
  name->setPalette(np);
  name->setAlignment(Qt::AlignCenter);
  name->setWordWrap(true);
  cardColumn->addWidget(name);
  auto* role = new ui::Text(isStaffUser() ? QStringLiteral("Staff") : QStringLiteral("Admin"), card);
  role->setObjectName(QStringLiteral("userRole"));
  role->setFont(ui::Fonts::font(15, QFont::DemiBold));
  role->setColor(ui::ColorStyle::primary);
  role->setAlignment(Qt::AlignCenter);
  cardColumn->addWidget(role);
  cardColumn->addSpacing(8);
  auto* note =
      new ui::Text(QStringLiteral("The dashboard's screens are not available in this version yet."), card);
  note->setFont(ui::Fonts::font(13));
  note->setColor(ui::ColorStyle::text200);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  cardColumn->addWidget(note);
  column->addWidget(card, 0, Qt::AlignHCenter);
  column->addStretch(2);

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

void DashboardPage::logout() {
  auto* nav = ui::Navigator::of(this);
  if (!nav) return;
  if (QWidget* login = ui::Routes::make(ui::routes::kLogin)) nav->replaceAll(login);
}

}  // namespace dashboard
