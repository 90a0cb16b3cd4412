#pragma once
// Texts that must keep to one line: cut with an ellipsis at the end of the
// reading direction when their place is too narrow, the whole text then
// shown as the tooltip.
//
//   auto* name = new ui::ElidedLabel(companyName);   // a name: never translated
//   ui::tipWhenCut(title);                           // a ui::Text cut by its overflow

#include <QLabel>
#include <QString>

namespace ui {

// A line of text shown as it is (a person's or a company's name, a number),
// never looked up as a text key.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // The text no longer fits and shows cut.
  bool isCut() const { return QLabel::text() != full_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();

  QString full_;
};

// Gives `label` (a one-line ui::Text with TextOverflow::ellipsis, or any
// label that paints itself cut) its whole text as the tooltip whenever the
// text is wider than its place, and no tooltip otherwise.
void tipWhenCut(QLabel* label);

}  // namespace ui
