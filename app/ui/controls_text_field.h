#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPainter;
class QPlainTextEdit;

namespace ui {

// Lays a line edit of the application out as its language reads and its
// script stands, and keeps it so after later changes of direction, font and
// text:
// - the caret of the empty edit, its hint and its text start on the
//   language's side (the right in Arabic and Urdu). A Latin name typed in
//   an Arabic screen reads left to right but stands at the right; Arabic in
//   an English screen stands at the left. An edit aligned to the centre, or
//   to a side given as Qt::AlignAbsolute, keeps its alignment.
// - the line sits in the middle of the edit's height by the ascent and
//   descent of the faces that draw it: Arabic letters come from a face that
//   stands taller than the Latin first face of the font, and the edit alone
//   would raise such a line by the difference. The text margins set before
//   the call are kept; the correction is added to them.
// The edit needs the height of the tallest line it shows; it never sets it.
// The hint stays the edit's own: it reads in the direction of its first
// letter (a translated hint given as inParagraphDirection(hint,
// edit->layoutDirection()) reads as the language does), and while a hint of
// Arabic letters shows, the edit puts its caret at the top of the hint's
// taller box. CustomTextFromField draws its hint itself for that reason.
void alignLineEdit(QLineEdit* edit);

// The outlined text field of forms: white, rounded, a thin grey border that
// turns into a 2-pixel border of the focus colour while the field has the
// focus. The hint shows while the field is empty. It holds the entered text
// itself (the caller reads and clears it through text()/clear()).
class CustomTextFromField : public QWidget {
  Q_OBJECT
 public:
  // The kind of input, for the on-screen keyboard; nothing is refused.
  enum class KeyboardType { text, number, phone, emailAddress, streetAddress, decimal };

  CustomTextFromField(const QString& hint, bool obscure, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void clear();

  void setHint(const QString& hint);
  QString hint() const { return hint_; }
  // The hint in the current language, as the empty field shows it.
  QString shownHint() const;
  void setObscure(bool obscure);
  bool obscure() const { return obscure_; }
  void setKeyboardType(KeyboardType type);
  KeyboardType keyboardType() const { return keyboard_; }
  // None: the primary colour.
  void setFocusColor(std::optional<QColor> color);
  QColor focusColor() const;
  // Least and most text lines (both 1 unless told). More than one line
  // makes the field multi-line; it grows with its text up to the maximum.
  void setMinLines(int lines);
  void setMaxLines(int lines);
  int minLines() const { return minLines_; }
  int maxLines() const { return maxLines_; }
  // Controls drawn at the start and end inside the field (owned by it).
  void setPrefix(QWidget* widget);
  void setSuffix(QWidget* widget);

  // The editing widget: a QLineEdit for one line, a QPlainTextEdit else.
  QWidget* editor() const;
  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* textEdit() const { return multi_; }
  bool isFocused() const;
  // Number of text lines the field shows now.
  int visibleLines() const { return shownLines_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QFont textFont();

 Q_SIGNALS:
  void textChanged(const QString& text);
  // Enter in a one-line field.
  void submitted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildEditor();
  void applyLook();
  void alignMultiLine();
  void applyHint();
  void paintHint(QPainter& painter) const;
  void updateHeight();
  // The height of one line of `sample` in the faces that draw it.
  static int lineHeight(QString sample);

  QString hint_;
  bool obscure_ = false;
  KeyboardType keyboard_ = KeyboardType::text;
  std::optional<QColor> focusColor_;
  int minLines_ = 1;
  int maxLines_ = 1;
  int shownLines_ = 1;
  QHBoxLayout* row_ = nullptr;
  QPointer<QWidget> prefix_;
  QPointer<QWidget> suffix_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
};

// A search field for a coloured bar's extension: the hint, a search sign in
// front and a clear button at the end while it holds text.
CustomTextFromField* makeSearchField(const QString& hint, QWidget* parent = nullptr);

}  // namespace ui
