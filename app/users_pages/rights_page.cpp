/*
 * Loads one staff user's record in the background, shows its rights as switches in collapsible
 * cards, and writes the edited map back on request. The constructor queues load(), which fills
 * name_ and rights_ and then calls build(); until then the page has no body and no save button.
 * From there rights_ is the working copy: a switch or setEvery() changes it in memory, and save()
 * hands a copy of it to the background writer. Both coroutines hold a QPointer to the page and
 * test it after their await, because the page can be destroyed while the work is running.
 */
#include <app/users_pages/rights_page.h>

#include <app/i18n/screen_texts.h>
#include <app/store/staff.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/form_column.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/users/user_rights.h>
#include <app/ui/users_widgets.h>

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace users {

QString rightsPageText(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("users_rights_texts.json")).text(english);
}

namespace {

// Shown as written in every language.
const QString kLoadFailed = QStringLiteral("Load failed: ");
const QString kGone = QStringLiteral("User no longer exists");
// A prefix: save() appends either the store's error text or kNotSaved, giving for example "Save
// failed: User rights could not be saved".
const QString kSaveFailed = QStringLiteral("Save failed: ");
const QString kNotSaved = QStringLiteral("User rights could not be saved");
const QString kSaved = QStringLiteral("User permissions saved");

// A white card with a rounded border, for the header and each section.
class Card : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p.setBrush(ui::ColorStyle::background100);
    // The half-pixel inset keeps a one-pixel pen, which is centred on the path, within the widget:
    // a 100 by 40 card is outlined from 0.5 to 99.5 across and from 0.5 to 39.5 down.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
  }
};

// A section's heading: the title and the chevron; a tap opens or closes.
class SectionHeading : public QWidget {
 public:
  // An empty tap is accepted here, but a real one must be set before the first mouse release,
  // since calling an empty std::function throws.
  SectionHeading(const QString& title, std::function<void()> tap) : tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
    auto* t = new QLabel(title);  // the group identifier, shown as written
    t->setFont(ui::type::bodyLarge.font());
    row->addWidget(t, 1);
    chevron_ = new QLabel;
    row->addWidget(chevron_);
  }
  void setTap(std::function<void()> tap) { tap_ = std::move(tap); }
  void setOpen(bool open) {
    chevron_->setPixmap(ui::iconPixmap(open ? ui::IconKind::expandLess : ui::IconKind::expandMore,
                                       ui::ColorStyle::text200, 22));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // dragging off the heading before letting go cancels the tap.
    if (rect().contains(e->pos())) tap_();
  }

 private:
  std::function<void()> tap_;
  QLabel* chevron_ = nullptr;
};

}  // namespace

RetailUserRightsPage::RetailUserRightsPage(QString staffId, QWidget* parent)
    : ui::PageScaffold(rightsPageText(QStringLiteral("User Rights")), parent), id_(std::move(staffId)) {
  setObjectName(QStringLiteral("RetailUserRightsPage"));
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  setBusy(true);
  // Queued so that loading starts from the event loop, after the constructor has returned and the
  // opener has had a chance to connect to loadFinished.
  QMetaObject::invokeMethod(
      this, [this] { load(); }, Qt::QueuedConnection);
}

QCoro::Task<> RetailUserRightsPage::load() {
  QPointer<RetailUserRightsPage> self(this);
  const QString id = id_;
  auto work = ui::runInBackground([id] {
    auto got = store::Waiter::getChecked(id);
    // Throwing keeps a failed read apart from a missing user: the first arrives below as
    // out.failed, the second as an empty out.value.
    if (got.failed) throw store::DatabaseError(got.error.toStdString(), got.problem);
    return got.value;
  });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  // No member may be touched before this test, as the page may be gone by the time the read ends.
  if (!self) co_return;
  loading_ = false;
  setBusy(false);
  if (out.failed) {
    ui::MessageBar::show(this, kLoadFailed + out.error);
    Q_EMIT loadFinished();
    co_return;
  }
  if (!out.value) {
    ui::MessageBar::show(this, kGone);
    Q_EMIT loadFinished();
    // The signal goes out before the close, while the page is still in place; the invalid QVariant
    // tells the opener that nothing was saved.
    close(QVariant{});
    co_return;
  }
  name_ = store::text(*out.value, "name");
  const store::Record* map = store::find(*out.value, kRightsMapKey);
  // A record without a rights map is parsed from a default Record, so the page still opens for
  // such a user.
  rights_ = RetailUserRights::parse(map ? *map : store::Record());
  build();
  Q_EMIT loadFinished();
}

// Creates the header card, one card per group of rights and the save button from name_ and
// rights_, so both must be filled first. It also fills switches_, which setEvery() and switchFor()
// rely on.
void RetailUserRightsPage::build() {
  auto* column = new ui::FormColumn(nullptr, ui::metrics::listColumn);
  QVBoxLayout* c = column->columnLayout();
  c->setSpacing(ui::space::m);

  auto* header = new Card;
  header->setObjectName(QStringLiteral("rightsHeader"));
  auto* h = new QVBoxLayout(header);
  h->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  h->setSpacing(ui::space::s);
  auto* who = new QHBoxLayout;
  auto* sign = new QLabel;
  sign->setPixmap(ui::usersIcon(ui::UsersSign::shield, ui::ColorStyle::primary, 28).pixmap(28, 28));
  who->addWidget(sign);
  auto* name = new QLabel(name_);
  name->setObjectName(QStringLiteral("userName"));
  name->setFont(ui::type::title.font());
  who->addWidget(name, 1);
  h->addLayout(who);
  auto* line = new ui::Text(rightsPageText(
      QStringLiteral("Allow each function below. Changes take effect on the user\u2019s next login.")));
  line->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  line->setWordWrap(true);
  h->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(ui::space::m);
  auto* all = new ui::PrimaryButton(ui::ColorStyle::information, 40,
                                    rightsPageText(QStringLiteral("Select All")), [this] { selectAll(); });
  all->setObjectName(QStringLiteral("selectAll"));
  auto* none = new ui::PrimaryButton(ui::ColorStyle::error, 40, rightsPageText(QStringLiteral("Clear All")),
                                     [this] { clearAll(); });
  none->setObjectName(QStringLiteral("clearAll"));
  buttons->addWidget(all);
  buttons->addWidget(none);
  h->addLayout(buttons);
  c->addWidget(header);

  auto section = [&](const QString& title, const std::vector<RightKey>& keys, bool open) {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("section_") + title);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, ui::space::xs);
    v->setSpacing(0);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("rows"));
    auto* r = new QVBoxLayout(rows);
    r->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::s);
    r->setSpacing(ui::space::xs);
    // The heading starts with an empty tap because the real one captures the heading's own
    // pointer, which exists only after construction.
    auto* heading = new SectionHeading(title, {});
    heading->setTap([rows, heading] {
      rows->setVisible(!rows->isVisible());
      heading->setOpen(rows->isVisible());
    });
    v->addWidget(heading);
    v->addWidget(rows);
    for (const RightKey& k : keys) {
      const QString key = QString::fromLatin1(k.key);
      auto* row = new QHBoxLayout;
      auto* label = new QLabel(QString::fromUtf8(k.label));  // the key's label, shown as written
      label->setFont(ui::type::body.font());
      label->setWordWrap(true);
      row->addWidget(label, 1);
      auto* toggle = new ui::SwitchButton;
      toggle->setObjectName(QStringLiteral("right_") + key);
      // Set before the connect below, so that showing the stored state does not write it back into
      // rights_.
      toggle->setChecked(RetailUserRights::allowed(rights_, k.key));
      connect(toggle, &QAbstractButton::toggled, this,
              [this, key](bool on) { rights_[key.toStdString()] = on; });
      switches_.insert(key, toggle);
      row->addWidget(toggle);
      r->addLayout(row);
    }
    // By now the layout has made rows a child of the card, so showing it cannot open a separate
    // window. The heading takes the flag instead of rows->isVisible(), which is false until the
    // page itself is on screen.
    rows->setVisible(open);
    heading->setOpen(open);
    c->addWidget(card);
  };
  section(rightsPageText(QString::fromLatin1(kHomeRightsHeading)),
          std::vector<RightKey>(kHomeRights.begin(), kHomeRights.end()), true);
  for (const RightGroup& g : kRightGroups) section(QString::fromLatin1(g.id), g.keys, false);
  setBottomButton(rightsPageText(QStringLiteral("Save Permissions")), [this] { save(); });
  setBody(column);
}

// Writes the value for each key of allRightKeys(), whether or not a switch exists for it. Signals
// are blocked while the switch follows, so its toggled handler does not store the same value a
// second time.
void RetailUserRightsPage::setEvery(bool on) {
  for (const RightKey& k : allRightKeys()) {
    rights_[k.key] = on;
    if (ui::SwitchButton* s = switches_.value(QString::fromLatin1(k.key))) {
      const QSignalBlocker quiet(s);
      s->setChecked(on);
    }
  }
}

void RetailUserRightsPage::close(const QVariant& result) {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, result);
}

QCoro::Task<> RetailUserRightsPage::save() {
  // Refuses a second save while one is running, and a save before the record has arrived, when
  // rights_ is still the empty starting object.
  if (saving_ || loading_) co_return;
  QPointer<RetailUserRightsPage> self(this);
  saving_ = true;
  if (bottomButton()) {
    bottomButton()->setLabel(QStringLiteral("Saving..."));
    bottomButton()->setEnabled(false);
  }
  // Runs on each way out of the coroutine, so success, failure and an exception all unlock the
  // button. It goes through self because the frame can outlive the page.
  auto off = qScopeGuard([self] {
    if (!self) return;
    self->saving_ = false;
    if (self->bottomButton()) {
      self->bottomButton()->setLabel(rightsPageText(QStringLiteral("Save Permissions")));
      self->bottomButton()->setEnabled(true);
    }
  });
  const QString id = id_;
  // A snapshot: switches flipped during the write change rights_ but not what is being saved, and
  // the worker does not touch the page.
  const store::Record rights = rights_;
  auto work = ui::runInBackground([id, rights] { return RetailUserRights::saveStaff(id, rights); });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed || !out.value) {
    ui::MessageBar::show(this, kSaveFailed + (out.failed ? out.error : kNotSaved));
    Q_EMIT saveFinished(false);
    co_return;
  }
  // Fetched before close(), because afterwards the page may no longer sit under the navigator. The
  // success message hangs on the navigator so that it can stay up once the page has gone.
  QWidget* anchor = ui::Navigator::of(this);
  Q_EMIT saveFinished(true);
  close(true);
  ui::MessageBar::show(anchor, kSaved);
}

}  // namespace users
