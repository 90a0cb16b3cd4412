#pragma once

#include <app/store/record.h>

#include <QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QStackedLayout;

namespace ui {

// A page (or dialog) that may refuse a Back request implements this beside
// QWidget. A refused Back calls onPopRefused() so the page can answer it
// (the login page starts its exit flow there).
class PopGuard {
 public:
  virtual ~PopGuard() = default;
  virtual bool canPopNow() const = 0;
  virtual void onPopRefused() {}
};

// The stack of pages in the main view. Every screen is pushed onto it and
// popped back; push() completes with the value the page was popped with.
class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator of the main view (the first one created, until another is
  // made root). Null when there is none.
  static Navigator* root();
  static void setRoot(Navigator* navigator);
  // The navigator that shows `widget` (walks up the parents), else root().
  static Navigator* of(const QWidget* widget);

  // Shows `page` above the current one and completes with the value of the
  // pop() that removes it (a null QVariant when it is removed otherwise).
  QCoro::Task<QVariant> push(QWidget* page);
  // Removes the top page and completes its push with `result`. Does nothing
  // when only one page is left.
  void pop(QVariant result = {});
  // Removes `page` wherever it lies in the stack (its push completes with
  // `result`). Used by pages that close themselves.
  void remove(QWidget* page, QVariant result = {});
  // True when there is a page below the top one.
  bool canPop() const;
  // The Back action: an open dialog is closed first; else the top page is
  // asked (it may refuse); else the top page is popped when it can be.
  // True when the request was handled (something closed, popped or refused).
  bool maybePop();
  // Shows `page` and removes every page below it: going back never returns
  // to them.
  void replaceAll(QWidget* page);

  QWidget* top() const;
  int depth() const { return static_cast<int>(routes_.size()); }
  bool isCurrent(const QWidget* page) const { return page && top() == page; }
  // A dialog or sheet is open over the pages (one tracked, or any
  // application-modal one).
  bool hasOpenDialog() const { return openDialog() != nullptr; }

  // Dialogs opened over the navigator's window that Back should close even
  // when they are not application-modal.
  void trackDialog(QDialog* dialog);

  // Opens `dialog` window-modal (QDialog::open, never exec) over the page of
  // `context`, lets Back close it, and completes with its result code:
  // QDialog::Rejected when it is closed any other way or destroyed. The
  // dialog deletes itself when it closes.
  static QCoro::Task<int> showDialog(QDialog* dialog, QWidget* context = nullptr);

 Q_SIGNALS:
  void currentChanged(QWidget* page);

 private:
  struct Completion;
  struct Route {
    QPointer<QWidget> page;
    std::shared_ptr<Completion> completion;
  };
  struct Awaiter;

  void finish(Route route, QVariant result);
  void showTop();
  QDialog* openDialog() const;

  QStackedLayout* stack_ = nullptr;
  std::vector<Route> routes_;
  std::vector<QPointer<QDialog>> dialogs_;
};

}  // namespace ui

// Pages may pop with a record as their result.
Q_DECLARE_METATYPE(store::Record)
