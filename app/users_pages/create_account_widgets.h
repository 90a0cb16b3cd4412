#pragma once
// Controls that only the first-run wizard draws.

#include <QAbstractButton>
#include <QWidget>

namespace users {

// The "Taxation" switch of step 3: on for GST, off for VAT. The scheme's name
// stands inside the track, on the side the knob has left.
class TaxSchemeToggle : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TaxSchemeToggle(QWidget* parent = nullptr);

  // "GST" when checked, else "VAT".
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The large verified seal in a tinted circular disc of step 4.
class VerifiedBadge : public QWidget {
  Q_OBJECT
 public:
  explicit VerifiedBadge(int diameter, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
};

}  // namespace users
