#pragma once
// The translation lookup and the application's text control.
//
//   ui::translate("point_of_sale")                          -> "Point Of Sale"
//   ui::translate("item_count", {{"count", "3"}})           -> "3 Items"
//   auto* t = new ui::Text("logout", parent);               // retranslates itself
//   auto* n = new ui::Text("item_count", {{"count", "3"}}, parent);
//
// Other widgets retranslate by connecting to i18n::AppLocale::instance()'s
// languageChanged() signal (see app_locale.h).

#include <app/i18n/translations.h>
#include <app/ui_base/translate.h>

#include <QColor>
#include <QLabel>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace ui {

// What happens to text that does not fit its lines.
enum class TextOverflow { clip, fade, ellipsis, visible };

// The text control of every screen: holds a text key (or English text) and
// shows its translation, again after each language change. The line reads in
// the widget's layout direction (the language's), whatever script the
// translation starts with, so text() may carry a direction mark in front;
// shownText() is the translation itself. Set texts through Text::setText;
// QLabel::setText through a base pointer bypasses the lookup.
class Text : public QLabel {
  Q_OBJECT
 public:
  explicit Text(QWidget* parent = nullptr);
  explicit Text(const QString& text, QWidget* parent = nullptr);
  Text(const QString& text, const i18n::TranslationValues& values, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setText(const QString& text, const i18n::TranslationValues& values);
  // The key or English text as given (not translated).
  const QString& sourceText() const { return source_; }
  // The translation on show, without the direction mark of text().
  const QString& shownText() const { return shown_; }
  const i18n::TranslationValues& values() const { return values_; }

  // Style: the widget's font plus an optional colour.
  void setTextStyle(const QFont& font, std::optional<QColor> color = std::nullopt);
  // The text's own colour; it holds under an ancestor's style sheet too.
  void setColor(const QColor& color);

  void setTextAlign(Qt::Alignment alignment) { setAlignment(alignment); }
  void setSoftWrap(bool wrap) { setWordWrap(wrap); }
  // Unset: the label grows to its whole text. Set: the text is cut to the
  // available width (and maxLines) as the mode says.
  void setOverflow(std::optional<TextOverflow> overflow);
  std::optional<TextOverflow> overflow() const { return overflow_; }
  // 0 = no limit.
  void setMaxLines(int lines);
  int maxLines() const { return maxLines_; }

  // Looks the text up again in the current language.
  void retranslate();

  // Keeps the heights measured at the last two widths while the text, its
  // font and its look stay the same. A form laid out in one turn asks a
  // wrapped text's height many times over at the same two widths (its own
  // and its minimum), and each asking shapes the whole text again: for an
  // Arabic text that is a large part of the frame.
  void keepMeasuredHeights();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool customPainted() const;
  QSize limitSize(QSize size) const;
  void applyColor();

  // What a measured height depends on besides the width.
  struct MeasuredLook {
    QString text;
    QFont font;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    int alignment = 0;
    bool wrap = false;
    int format = 0;
    int interaction = 0;
    int maxLines = 0;
    std::optional<TextOverflow> overflow;
    quint64 fonts = 0;
    bool operator==(const MeasuredLook&) const = default;
  };
  MeasuredLook measuredLook() const;
  void forgetMeasuredHeights() const;

  QString source_;
  i18n::TranslationValues values_;
  QString shown_;
  std::optional<TextOverflow> overflow_;
  int maxLines_ = 0;
  std::optional<QColor> color_;
  bool keepHeights_ = false;
  mutable MeasuredLook measuredLook_;
  // Width and height pairs, the newest first; a width of -1 is empty.
  mutable std::array<std::pair<int, int>, 2> measured_{{{-1, 0}, {-1, 0}}};
};

}  // namespace ui
