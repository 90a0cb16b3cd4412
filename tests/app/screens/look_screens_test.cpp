// Every registered screen, opened by its route over shop-like data (a
// 42-character invoice number, an 80-character Arabic customer name,
// seven-digit amounts), in English and Arabic at the smallest window and at
// 1920 x 1080, and in the other four languages at the smallest window. Each
// is checked for the faults an eye meets first, and its picture goes to
// test-output/look/ for a person to look at:
//   - a label or button whose text is wider than the room it is drawn in
//     (cut), or a button squashed below the height of its text;
//   - a "&" shown as a keyboard mnemonic (an underscore) on a button or a
//     menu item;
//   - a dialog not centred over its window;
//   - a drop-down list opened away from its field;
//   - on a right-to-left screen, a left-to-right sentence whose "?" or "."
//     moved to the front of the line.
// The dialogs the bar's date filter opens are checked the same way.

#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/shop_values.h>
#include <tests/support/source_language.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/store/models.h>
#include <app/store/party_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/elided_label.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/translate.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace look_screens {

using store::Record;

const QString kInvoiceNo = test_support::longInvoiceNo();
// ---------------------------------------------------------------- the checks

bool holdsMnemonic(const QString& text) {
  // "&&" draws one "&"; any other "&" underlines the next letter.
  QString rest = text;
  rest.replace(QStringLiteral("&&"), QString());
  return rest.contains(QLatin1Char('&'));
}

bool hasLetters(const QString& text, bool rightToLeft) {
  for (const QChar c : text) {
    const QChar::Direction d = c.direction();
    if (rightToLeft ? (d == QChar::DirR || d == QChar::DirAL) : d == QChar::DirL) return true;
  }
  return false;
}

// Where the widget stands: its class and object name up to the page.
QString where(const QWidget* w) {
  QStringList path;
  for (const QWidget* at = w; at && path.size() < 4; at = at->parentWidget())
    path.prepend(QString::fromLatin1(at->metaObject()->className()) +
                 (at->objectName().isEmpty() ? QString() : QLatin1Char('#') + at->objectName()));
  return path.join(QLatin1Char('/'));
}

bool shown(const QWidget* w, const QWidget* root) {
  return w->isVisibleTo(root) && w->width() > 0 && w->height() > 0 && w->window()->isVisible();
}

void checkLabel(const QLabel* label, bool rtl, QStringList& faults) {
  const QString text = label->text();
  if (text.isEmpty() || !label->pixmap().isNull()) return;
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) return;
  const QString plain = ui::withoutDirectionMark(text);
  if (rtl && text.startsWith(QChar(0x200F)) && text.at(1) != QChar(0x2066) && hasLetters(plain, false) &&
      !hasLetters(plain, true) && QRegularExpression(QStringLiteral("[.?!:]\\s*$")).match(plain).hasMatch())
    faults
        << QStringLiteral("%1: the punctuation of \"%2\" moves to the line's front").arg(where(label), plain);
  // A text the program elides on purpose keeps its whole text as tooltip.
  if (qobject_cast<const ui::ElidedLabel*>(label)) return;
  if (const auto* t = qobject_cast<const ui::Text*>(label); t && (t->overflow() || t->maxLines() > 0)) return;
  const QRect room = label->contentsRect();
  if (room.width() <= 1 || room.height() <= 1) return;
  const QFontMetrics m(label->font());
  if (!label->wordWrap()) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, m.horizontalAdvance(line));
    if (widest > room.width() + 2)
      faults << QStringLiteral("%1: \"%2\" is %3 px wide in %4 px")
                    .arg(where(label), plain)
                    .arg(widest)
                    .arg(room.width());
    return;
  }
  const int needed = label->heightForWidth(label->width());
  if (needed > label->height() + 2)
    faults << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                  .arg(where(label), plain)
                  .arg(needed)
                  .arg(label->height());
}

void checkButton(const QAbstractButton* button, QStringList& faults) {
  const QString text = button->text();
  if (text.isEmpty()) return;
  // The toolkit's own buttons draw a "&" as the underline of a shortcut.
  const bool stock = qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button) ||
                     qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button);
  if (stock && holdsMnemonic(text))
    faults << QStringLiteral("%1: \"%2\" shows its \"&\" as an underscore").arg(where(button), text);
  const auto* tool = qobject_cast<const QToolButton*>(button);
  if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
  if (!qobject_cast<const QPushButton*>(button) && !tool) return;
  const QSize hint = button->sizeHint();
  if (hint.width() > button->width() + 2)
    faults << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                  .arg(where(button), text)
                  .arg(hint.width())
                  .arg(button->width());
  const int line = QFontMetrics(button->font()).height();
  if (button->height() + 2 < line)
    faults << QStringLiteral("%1: \"%2\" squashed to %3 px").arg(where(button), text).arg(button->height());
}

void checkMenu(const QMenu* menu, QStringList& faults) {
  for (const QAction* action : menu->actions())
    if (holdsMnemonic(action->text()))
      faults << QStringLiteral("menu item \"%1\" shows its \"&\" as an underscore").arg(action->text());
}

// Every drop-down of `root` opens its list at its field.
void checkDropDowns(QWidget* root, QStringList& faults) {
  int opened = 0;
  for (QComboBox* combo : root->findChildren<QComboBox*>()) {
    if (!shown(combo, root) || combo->count() == 0 || !combo->isEnabled() || ++opened > 4) continue;
    combo->showPopup();
    QWidget* popup = combo->view() ? combo->view()->window() : nullptr;
    if (popup && popup->isVisible()) {
      const QRect field(combo->mapToGlobal(QPoint(0, 0)), combo->size());
      const QRect list = popup->geometry();
      // A list the screen's edge holds back (the test's screen is smaller
      // than its window) stands where the screen leaves room.
      const QScreen* on = combo->screen();
      const QRect room = on ? on->availableGeometry() : QRect();
      const bool held = room.isValid() && (field.right() > room.right() - 8 || field.left() < room.left() ||
                                           field.bottom() + list.height() > room.bottom());
      if (held) {
        combo->hidePopup();
        continue;
      }
      const bool touches = list.adjusted(-1, -4, 1, 4).intersects(field);
      if (!touches)
        faults << QStringLiteral("%1: its list opens at (%2, %3), its field is at (%4, %5)")
                      .arg(where(combo))
                      .arg(list.x())
                      .arg(list.y())
                      .arg(field.x())
                      .arg(field.y());
    }
    combo->hidePopup();
  }
}

QStringList facesOf(QWidget* root, bool rtl) {
  QStringList faults;
  for (const QLabel* label : root->findChildren<QLabel*>())
    if (shown(label, root)) checkLabel(label, rtl, faults);
  for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
    if (shown(button, root)) checkButton(button, faults);
  for (const QMenu* menu : root->findChildren<QMenu*>()) checkMenu(menu, faults);
  return faults;
}

// A dialog stands in the middle of the window it opens over.
void checkCentred(const QDialog* dialog, const QWidget* window, QStringList& faults) {
  const QPoint centre = dialog->frameGeometry().center();
  const QPoint over = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).center();
  if ((centre - over).manhattanLength() > 4)
    faults << QStringLiteral("%1 is centred at (%2, %3), its window at (%4, %5)")
                  .arg(where(dialog))
                  .arg(centre.x())
                  .arg(centre.y())
                  .arg(over.x())
                  .arg(over.y());
}

// ------------------------------------------------------------------ the data

// Arguments of the routes that take more than the signed-in account.
Record argumentOf(const QString& route, const Record& account, const Record& customer,
                  const Record& supplier) {
  Record withUser = account;
  withUser["userId"] = store::text(account, "id").toStdString();
  withUser["allowed"] = true;
  withUser["account"] = account;
  withUser["customer"] = customer;
  withUser["entry"] = customer["ledger"][0];
  if (route == QLatin1String(ui::routes::kCustomerLedger)) return customer;
  if (route == QLatin1String(ui::routes::kSupplierLedger)) return supplier;
  return withUser;
}

// Routes that are no screen to look at here: the camera and the scanner
// want a device, the login and the first screens replace the whole stack.
bool skipped(const QString& route) {
  return route == QLatin1String(ui::routes::kCamera) || route == QLatin1String(ui::routes::kBarcodeScanner) ||
         route == QLatin1String(ui::routes::kCloudCashOrderQrScanner) ||
         route == QLatin1String(ui::routes::kBulkMenuScanner);
}

struct Look {
  const char* language;
  QSize window;
};

// A route as the test's parameter, printed by its name.
struct Route {
  QString name;
};
void PrintTo(const Route& r, std::ostream* os) { *os << r.name.toStdString(); }

std::vector<Route> everyRoute() {
  std::vector<Route> routes;
  for (const QString& name : ui::Routes::names()) routes.push_back({name});
  return routes;
}

class LookOfEveryScreen : public test_support::DataTest, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    QCursor::setPos(5000, 5000);
    account_ = test_support::accountRecord(
        {.name = QString::fromUtf8("مؤسسة النور للتجارة Al Noor Trading & Contracting"),
         .email = "owner@alnoor.example",
         .phone = "+966 50 123 4567",
         .pin = "1234"},
        {{"taxNo", "300000000000003"}, {"currencySymbol", "SAR"}, {"foodLicenseNo", "1010123456"}});
    ASSERT_TRUE(store::Account::add(account_));
    account_ = store::Account::getAll().front();
    customer_ = {{"id", "c1"},
                 {"name", test_support::longArabicName().toStdString()},
                 {"phone", "0501234567"},
                 {"address", "King Fahd Road, Riyadh"},
                 {"ledger", Record::array({{{"id", "l1"},
                                            {"type", "Invoice"},
                                            {"invoiceId", kInvoiceNo.toStdString()},
                                            {"amount", 1234567.89},
                                            {"debit", 1234567.89},
                                            {"credit", 0},
                                            {"timestamp", 1735732800000}}})}};
    ASSERT_TRUE(store::Customer::add(customer_));
    supplier_ = {{"id", "s1"},
                 {"name", test_support::longArabicName().toStdString()},
                 {"phone", "0509876543"},
                 {"gstNo", "300000000000003"},
                 {"debit", 7654321.5},
                 {"credit", 1234567.25}};
    ASSERT_TRUE(store::Supplier::add(supplier_));
    ASSERT_TRUE(store::Order::add(test_support::orderRecord(
        {.id = kInvoiceNo, .finalTotal = 1234567, .taxTotal = 161030.48},
        {{"customerName", test_support::longArabicName().toStdString()}, {"customerPhone", "0501234567"}})));
    ASSERT_TRUE(store::Product::add(test_support::productRecord(
        {.id = "p1",
         .name = QString::fromUtf8("عصير برتقال طازج بالنعناع Fresh Orange & Mint Juice 1L"),
         .price = 1234567})));
  }
  void TearDown() override {
    nav_.reset();
    ui::Toast::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    DataTest::TearDown();
  }

  // Opens the route in `look`, checks it and the dialogs its bar's date
  // filter opens, and saves its picture.
  QStringList lookAt(const QString& route, const Look& look) {
    test_support::startSourceLanguage(look.language);
    const bool rtl = QString::fromLatin1(look.language) == QLatin1String("ar") ||
                     QString::fromLatin1(look.language) == QLatin1String("ur");
    nav_ = std::make_unique<ui::Navigator>();
    nav_->resize(look.window);
    nav_->show();
    nav_->replaceAll(new QWidget);
    QWidget* made = ui::Routes::make(route, argumentOf(route, account_, customer_, supplier_));
    QStringList faults;
    if (!made) return faults;
    QPointer<QWidget> page(made);
    auto* dialog = qobject_cast<QDialog*>(made);
    if (dialog) {
      dialog->setParent(nav_.get(), dialog->windowFlags());
      (void)ui::Navigator::showDialog(dialog, nav_.get());
    } else {
      (void)nav_->push(made);
    }
    // The page's first read and its drawing.
    for (int i = 0; i < 6; ++i) {
      test_support::settle();
      QTest::qWait(15);
    }
    ui::Toast::dismiss();
    const QString name =
        QStringLiteral("%1_%2_%3").arg(route, QString::fromLatin1(look.language)).arg(look.window.width());
    if (!page) return faults;
    faults << facesOf(nav_.get(), rtl);
    checkDropDowns(nav_.get(), faults);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* open = qobject_cast<QDialog*>(top);
      if (!open || !open->isVisible()) continue;
      checkCentred(open, nav_.get(), faults);
      faults << facesOf(open, rtl);
      test_support::saveScreenshotTo(open, (test_support::testOutputDir() + QStringLiteral("/look")),
                                     name + "_dialog");
    }
    test_support::saveScreenshotTo(nav_.get(), (test_support::testOutputDir() + QStringLiteral("/look")),
                                   name);
    // The date filter of the bar, as the lists share it.
    if (auto* scaffold = qobject_cast<ui::PageScaffold*>(page.data()); scaffold && scaffold->topBar()) {
      for (QToolButton* b : scaffold->topBar()->findChildren<QToolButton*>()) {
        if (b->objectName() != QLatin1String("calendar") || !shown(b, nav_.get())) continue;
        b->click();
        for (int i = 0; i < 3; ++i) test_support::settle();
        for (QWidget* top : QApplication::topLevelWidgets()) {
          auto* open = qobject_cast<ui::DialogBox*>(top);
          if (!open || !open->isVisible()) continue;
          checkCentred(open, nav_.get(), faults);
          faults << facesOf(open, rtl);
          test_support::saveScreenshotTo(open, (test_support::testOutputDir() + QStringLiteral("/look")),
                                         name + "_dateFilter");
          open->reject();
        }
        for (QMenu* menu : nav_->findChildren<QMenu*>())
          if (menu->isVisible()) {
            checkMenu(menu, faults);
            menu->close();
          }
        test_support::settle();
      }
    }
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* open = qobject_cast<QDialog*>(top); open && open->isVisible()) open->reject();
    test_support::settle();
    nav_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    return faults;
  }

  Record account_, customer_, supplier_;
  std::unique_ptr<ui::Navigator> nav_;
};

TEST_P(LookOfEveryScreen, ShowsEveryTextWholeCentredAndInItsDirection) {
  const QString route = GetParam().name;
  if (skipped(route)) GTEST_SKIP() << "wants a device";
  const QSize smallest(1280, 720), large(1920, 1080);
  const Look looks[] = {{"en", smallest}, {"ar", smallest}, {"en", large},    {"ar", large},
                        {"fr", smallest}, {"ur", smallest}, {"bn", smallest}, {"tr", smallest}};
  for (const Look& look : looks) {
    const QStringList faults = lookAt(route, look);
    EXPECT_TRUE(faults.isEmpty()) << route.toStdString() << " in " << look.language << " at "
                                  << look.window.width() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
  }
}

std::string routeName(const ::testing::TestParamInfo<Route>& info) {
  std::string name;
  for (const QChar c : info.param.name) name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Routes, LookOfEveryScreen, ::testing::ValuesIn(everyRoute()), routeName);

}  // namespace look_screens
