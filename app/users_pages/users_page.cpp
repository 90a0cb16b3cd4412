#include <app/users_pages/users_page.h>

#include <app/i18n/screen_texts.h>
#include <app/store/account.h>
#include <app/store/staff.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/layout_util.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/users_pages/primary_user_page.h>
#include <app/users_pages/rights_page.h>
#include <app/users_pages/staff_pages.h>
#include <app/users/user_rights.h>
#include <app/ui/users_widgets.h>

#include <QCoroFuture>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace users {

QString usersPageText(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("users_page_texts.json")).text(english);
}

bool usersPageTruth(const store::Record& r, std::string_view key, bool fallback) {
  const store::Record* v = store::find(r, key);
  if (!v || v->is_null()) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() == 1;
  return store::toQString(store::textOf(*v)).toLower() == QLatin1String("true");
}

namespace {

QString lowerText(const store::Record& r, std::string_view key) { return store::text(r, key).toLower(); }

bool matches(const store::Record& r, const QString& query) {
  if (query.isEmpty()) return true;
  for (const char* key : {"name", "phone", "email", "companyName"})
    if (lowerText(r, key).contains(query)) return true;
  return false;
}

store::RecordList filtered(const store::RecordList& rows, const QString& query) {
  store::RecordList out;
  for (const store::Record& r : rows)
    if (matches(r, query)) out.push_back(r);
  // Plain comparison of character codes: upper case before lower case.
  std::stable_sort(out.begin(), out.end(), [](const store::Record& a, const store::Record& b) {
    return store::text(a, "name").toStdU16String() < store::text(b, "name").toStdU16String();
  });
  return out;
}

// The primary user's card: an administrator sign, the display name, the
// label "Primary User", the e-mail and phone when there are, and "Edit".
class PrimaryUserCard : public ui::TapSurface {
 public:
  PrimaryUserCard(const store::Record& account, ui::Action onTap)
      : ui::TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)) {
    setAction(std::move(onTap));
    for (const char* key : {"name", "companyName", "email"})
      if (name_.isEmpty()) name_ = store::text(account, key);
    if (name_.isEmpty()) name_ = usersPageText(QStringLiteral("Primary User"));
    email_ = store::text(account, "email");
    phone_ = store::text(account, "phone");
    setToolTip(name_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
    QPainterPath shape;
    shape.addRoundedRect(box, ui::radius::xl, ui::radius::xl);
    ui::paintSoftShadow(p, box, ui::radius::xl, 8, QPointF(0, 2), ui::withOpacity(ui::Palette::ink, 0.14));
    p.fillPath(shape, ui::ColorStyle::background100);
    const qreal circle = box.width() * 0.36;
    const QRectF badge(box.center().x() - circle / 2, box.top() + box.height() * 0.1, circle, circle);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(ui::ColorStyle::primary, 0.12));
    p.drawEllipse(badge);
    ui::usersIcon(ui::UsersSign::person, ui::ColorStyle::primary, int(circle * 0.6))
        .paint(&p, badge.adjusted(circle * 0.2, circle * 0.2, -circle * 0.2, -circle * 0.2).toRect());
    qreal y = badge.bottom() + ui::space::m;
    const qreal w = box.width() - 2 * ui::space::s;
    auto line = [&](const QString& text, const ui::TextStyle& style, const QColor& color) {
      if (text.isEmpty()) return;
      p.setFont(style.font());
      p.setPen(color);
      const int h = p.fontMetrics().height();
      p.drawText(QRectF(box.left() + ui::space::s, y, w, h), Qt::AlignCenter,
                 p.fontMetrics().elidedText(text, Qt::ElideRight, int(w)));
      y += h + ui::space::xxs;
    };
    line(name_, ui::type::bodyStrong, ui::ColorStyle::text100);
    line(usersPageText(QStringLiteral("Primary User")), ui::type::caption.weighted(QFont::DemiBold),
         ui::ColorStyle::primary);
    line(email_, ui::type::caption, ui::ColorStyle::text200);
    line(phone_, ui::type::caption, ui::ColorStyle::text200);
    p.setFont(ui::type::label.font());
    p.setPen(ui::ColorStyle::primary);
    const int h = p.fontMetrics().height();
    p.drawText(QRectF(box.left(), box.bottom() - h - ui::space::m, box.width(), h), Qt::AlignCenter,
               usersPageText(QStringLiteral("Edit")));
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }

 private:
  QString name_, email_, phone_;
};

}  // namespace

WaitersPage::WaitersPage(store::Record viewer, QWidget* parent)
    : ui::PageScaffold(usersPageText(QStringLiteral("Users")), parent), viewer_(std::move(viewer)) {
  setObjectName(QStringLiteral("WaitersPage"));
  primary_ = !RetailUserRights::isStaff(viewer_);
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);

  refresh_ = ui::barButton(ui::UsersSign::refresh, ui::translate(QStringLiteral("Refresh")));
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QToolButton::clicked, this, [this] { reload(); });
  addTrailing(refresh_);
  add_ = ui::barButton(ui::UsersSign::add, usersPageText(QStringLiteral("Add User")));
  add_->setObjectName(QStringLiteral("addUser"));
  add_->setIcon(ui::usersIcon(ui::UsersSign::add, ui::ColorStyle::primary));
  add_->setEnabled(primary_);
  connect(add_, &QToolButton::clicked, this, [this] { openAndReload(new AddWaiterPage); });
  addTrailing(add_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::l);
  search_ =
      new ui::CustomTextFromField(usersPageText(QStringLiteral("Search name, phone, or email...")), false);
  search_->setObjectName(QStringLiteral("search"));
  auto* searchSign = new QToolButton;
  searchSign->setAutoRaise(true);
  searchSign->setIcon(ui::usersIcon(ui::UsersSign::search, ui::ColorStyle::text200, 20));
  searchSign->setFocusPolicy(Qt::NoFocus);
  search_->setPrefix(searchSign);
  auto* clear = new QToolButton;
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200, 18));
  clear->hide();
  search_->setSuffix(clear);
  connect(clear, &QToolButton::clicked, this, [this] { search_->clear(); });
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this, clear](const QString& t) {
    clear->setVisible(!t.isEmpty());
    rebuild();
  });
  column->addWidget(search_);
  cards_ = new QWidget;
  cards_->setObjectName(QStringLiteral("cards"));
  grid_ = new QGridLayout(cards_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(ui::space::l);
  column->addWidget(cards_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  auto* holder = new QWidget;
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  content->setMaximumWidth(ui::metrics::listColumn);
  h->addWidget(content);
  setBody(holder);
  QMetaObject::invokeMethod(
      this, [this] { reload(); }, Qt::QueuedConnection);
}

QCoro::Task<> WaitersPage::reload() {
  if (loading_) co_return;
  QPointer<WaitersPage> self(this);
  loading_ = true;
  rebuild();
  auto work = ui::runInBackground([] {
    auto accounts = store::Account::getAllChecked();
    if (accounts.failed) throw store::DatabaseError(accounts.error.toStdString(), accounts.problem);
    auto staff = store::Waiter::getAllChecked();
    if (staff.failed) throw store::DatabaseError(staff.error.toStdString(), staff.problem);
    return _UsersData{std::move(accounts.value), std::move(staff.value)};
  });
  store::StoreResult<_UsersData> out = co_await work;
  if (!self) co_return;
  loading_ = false;
  if (out.failed) {
    data_.reset();
    error_ = ui::failureText(out.error, out.problem);
  } else {
    data_ = std::move(out.value);
    error_.clear();
  }
  rebuild();
  Q_EMIT reloaded();
}

void WaitersPage::setSearch(const QString& text) { search_->setText(text); }

store::RecordList WaitersPage::shownAccounts() const {
  if (!data_ || !primary_) return {};
  return filtered(data_->accounts, search_->text().trimmed().toLower());
}

store::RecordList WaitersPage::shownStaff() const {
  if (!data_) return {};
  return filtered(data_->staff, search_->text().trimmed().toLower());
}

QCoro::Task<> WaitersPage::openAndReload(QWidget* page) {
  QPointer<WaitersPage> self(this);
  auto* nav = ui::Navigator::of(this);
  if (!nav) {
    delete page;
    co_return;
  }
  auto pushed = nav->push(page);
  co_await pushed;
  if (!self) co_return;
  auto again = reload();
  co_await again;
}

void WaitersPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    reload();
    return;
  }
  ui::PageScaffold::keyPressEvent(event);
}

void WaitersPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  const QSize card = ui::WaiterCard::sizeFor(window()->size());
  const int room = std::min(width() - 2 * ui::space::xxl, ui::metrics::listColumn);
  const int columns = std::max(1, (room + ui::space::l) / (card.width() + ui::space::l));
  if (columns != columns_) rebuild();
}

void WaitersPage::rebuild() {
  ui::clearLayout(grid_);
  const QSize card = ui::WaiterCard::sizeFor(window()->size());
  const int room = std::min(std::max(width(), 360) - 2 * ui::space::xxl, ui::metrics::listColumn);
  columns_ = std::max(1, (room + ui::space::l) / (card.width() + ui::space::l));
  auto message = [this](QWidget* w) { grid_->addWidget(w, 0, 0, 1, 1, Qt::AlignCenter); };
  if (loading_ && !data_) {
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("loading"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    message(progress);
    return;
  }
  if (!data_) {
    auto* t =
        new ui::Text(usersPageText(QStringLiteral("Unable to load users")) + QStringLiteral(": ") + error_);
    t->setObjectName(QStringLiteral("loadError"));
    t->setTextStyle(ui::type::lead.font(), ui::ColorStyle::error);
    t->setWordWrap(true);
    message(t);
    return;
  }
  const store::RecordList accounts = shownAccounts();
  const store::RecordList staff = shownStaff();
  if (accounts.empty() && staff.empty()) {
    auto* t = new ui::Text(usersPageText(QStringLiteral("No users found.")));
    t->setObjectName(QStringLiteral("noUsers"));
    t->setTextStyle(ui::type::lead.font(), ui::ColorStyle::text200);
    message(t);
    return;
  }
  int n = 0;
  auto place = [&](QWidget* w) {
    w->setFixedSize(card);
    grid_->addWidget(w, n / columns_, n % columns_);
    ++n;
  };
  for (const store::Record& a : accounts) {
    const QString id = store::text(a, "id");
    auto* c = new PrimaryUserCard(a, [this, id] { openAndReload(new EditPrimaryUserPage(id)); });
    c->setObjectName(QStringLiteral("primaryCard"));
    place(c);
  }
  for (const store::Record& s : staff) {
    const QString id = store::text(s, "id");
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("staffCard"));
    frame->setProperty("staffId", id);
    auto* wc = new ui::WaiterCard(
        store::text(s, "name"), store::text(s, "image"),
        [this, id] { openAndReload(new EditWaiterPage(id)); }, frame);
    wc->setFixedSize(card);
    auto* badges = new QVBoxLayout;
    badges->setSpacing(ui::space::xs);
    const bool active = usersPageTruth(s, "isActive", true);
    auto* status =
        new ui::StatusBadge(usersPageText(active ? QStringLiteral("Active") : QStringLiteral("Inactive")),
                        active ? ui::Palette::statusActive : ui::Palette::statusInactive);
    status->setObjectName(QStringLiteral("statusBadge"));
    badges->addWidget(status, 0, Qt::AlignLeading);
    if (usersPageTruth(s, "isLoggedIn", false)) {
      auto* logged = new ui::StatusBadge(usersPageText(QStringLiteral("Logged In")), ui::Palette::statusLoggedIn);
      logged->setObjectName(QStringLiteral("loggedInBadge"));
      badges->addWidget(logged, 0, Qt::AlignLeading);
    }
    badges->addStretch(1);
    auto* over = new QHBoxLayout(frame);
    over->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, 0);
    over->addLayout(badges);
    over->addStretch(1);
    if (primary_) {
      auto* rights = new QToolButton;
      rights->setObjectName(QStringLiteral("rightsButton"));
      rights->setAutoRaise(true);
      rights->setCursor(Qt::PointingHandCursor);
      rights->setIcon(ui::usersIcon(ui::UsersSign::shield, ui::ColorStyle::primary, 20));
      rights->setToolTip(usersPageText(QStringLiteral("User Rights")));
      ui::setVariant(rights, "barButton", "onLight");
      connect(rights, &QToolButton::clicked, this,
              [this, id] { openAndReload(new RetailUserRightsPage(id)); });
      over->addWidget(rights, 0, Qt::AlignTop);
    }
    for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->raise();
    wc->lower();
    place(frame);
  }
}

}  // namespace users
