#pragma once
// A screen's own text table in six languages: a key (or an English text) ->
// its text in en, ar, ur, fr, bn and tr. The tables are data files compiled in
// beside the built-in translations; a screen looks its labels up here when
// they are not part of the application's translation tables.
//
//   const auto& labels = i18n::ScreenTexts::builtin("dashboard_shortcut_labels.json");
//   QString text = labels.text("cloud_menu");  // in the current language

#include <QHash>
#include <QString>

namespace i18n {

class ScreenTexts {
 public:
  using Row = QHash<QString, QString>;  // language code -> text

  ScreenTexts() = default;
  explicit ScreenTexts(QHash<QString, Row> rows) : rows_(std::move(rows)) {}

  // A table compiled in under assets/localization/builtin/, read once and
  // kept. A file missing from the build stops the program: it is a build
  // fault, not a user's.
  static const ScreenTexts& builtin(const QString& fileName);
  // The rows of a JSON object {key: {code: text}}; anything else is skipped.
  static ScreenTexts fromJson(const QByteArray& json);

  // The code a table is looked up by: lower-cased, the retired codes of Java
  // and older systems mapped to today's ("iw" -> "he", "in" -> "id", "ji" ->
  // "yi"), "en" for an empty code.
  static QString normalizedCode(const QString& code);

  bool contains(const QString& key) const { return rows_.contains(key); }
  // The entry for the language, else the English entry, else the key itself.
  QString text(const QString& key, const QString& languageCode) const;
  // The same in the current interface language.
  QString text(const QString& key) const;

 private:
  QHash<QString, Row> rows_;
};

}  // namespace i18n
