/*
 * Turns failures into text in the user's language and logs the technical text that it replaces. A
 * known storage problem gets a fixed sentence; any other reason is compared with our own keys,
 * then searched for known fragments, and ends at a general sentence. A core::Failure takes another
 * path: its translated message follows a lead chosen by its kind.
 */
#include <app/ui_base/failure_text.h>

#include <app/ui_base/translate.h>

#include <QDebug>
#include <QStringList>

namespace ui {
namespace {

// One matching fragment is enough to choose the key. Fragments must be lower case, because they
// are searched for in a lower-cased reason.
struct Kind {
  QStringList fragments;  // lower-case pieces of SQLite's and the system's texts
  const char* key;
};

const QList<Kind>& kinds() {
  // The order counts, as the first matching entry wins: a text with both "unable to open" and
  // "disk is full" is told as a file that cannot be opened. The list is built once and holds keys,
  // not translations, so the translation is looked up on each use.
  static const QList<Kind> list{
      {{QStringLiteral("database is locked"), QStringLiteral("database table is locked"),
        QStringLiteral("busy")},
       "the database is busy in another program"},
      {{QStringLiteral("file is not a database"), QStringLiteral("malformed"), QStringLiteral("corrupt")},
       "the database file is damaged or is not a database"},
      {{QStringLiteral("unable to open"), QStringLiteral("readonly"), QStringLiteral("read-only"),
        QStringLiteral("permission denied"), QStringLiteral("disk i/o error"), QStringLiteral("cannot open")},
       "the database file cannot be opened"},
      {{QStringLiteral("disk is full"), QStringLiteral("no space left")}, "the disk is full"},
  };
  return list;
}

}  // namespace

QString storageProblemText(store::StorageProblem problem) {
  using store::StorageProblem;
  switch (problem) {
    case StorageProblem::DiskFull:
      return translate(
          QStringLiteral("The disk is full: free some space, then try again. Nothing was saved."));
    case StorageProblem::ReadOnly:
      return translate(QStringLiteral(
          "The database is read-only: allow this program to write to its file and folder, then "
          "try again. Nothing was saved."));
    case StorageProblem::Busy:
      return translate(
          QStringLiteral("The database is in use by another program: close that program, then try again. "
                         "Nothing was saved."));
    case StorageProblem::Damaged:
      return translate(
          QStringLiteral("The database file is damaged or was not made by this program: restore a backup. "
                         "Nothing was changed."));
    case StorageProblem::Newer:
      return translate(QStringLiteral(
          "The database was written by a newer version of the program: install that version or a "
          "later one. Nothing was changed."));
    // An empty result tells failureText to fall back on the reason text. A new problem value lands
    // here until it gets its own case.
    default:
      return {};
  }
}

QString failureText(const QString& reason, store::StorageProblem problem) {
  const QString plain = storageProblemText(problem);
  if (plain.isEmpty()) return failureText(reason);
  // Logged only on this branch; the fallback above does its own logging, so a reason is not logged
  // twice.
  qWarning().noquote() << "Failure shown to the user: " + reason;
  return plain;
}

QString failureKindText(core::FailureKind kind) {
  switch (kind) {
    case core::FailureKind::Refused:
      return translate(QStringLiteral("failure_kind_refused"));
    case core::FailureKind::BadInput:
      return translate(QStringLiteral("failure_kind_bad_input"));
    case core::FailureKind::Unsupported:
      return translate(QStringLiteral("failure_kind_unsupported"));
    case core::FailureKind::Failed:
      break;
  }
  // Failed shares this general lead with any value outside the listed kinds.
  return translate(QStringLiteral("failure_kind_failed"));
}

QString failureText(core::FailureKind kind, const QString& sentence) {
  // Joined without a separator, so any space or punctuation between the two has to come from the
  // translated lead.
  return failureKindText(kind) + sentence;
}

QString failureText(const core::Failure& failure) {
  if (!failure.detail().isEmpty()) qWarning().noquote() << "Failure shown to the user: " + failure.detail();
  return failureText(failure.kind(), translate(failure.message()));
}

QString failureText(const QString& reason) {
  // Our own keys must match exactly, case included, and return before the log line, since they
  // hold no technical text.
  for (const char* own : {reason::accountMissing, reason::accountUnchanged})
    if (reason == QLatin1String(own)) return translate(reason);
  qWarning().noquote() << "Failure shown to the user: " + reason;
  // Lower-casing makes the search ignore case: "Database is locked" matches "database is locked".
  const QString lower = reason.toLower();
  for (const Kind& kind : kinds())
    for (const QString& fragment : kind.fragments)
      if (lower.contains(fragment)) return translate(QString::fromLatin1(kind.key));
  return translate(QStringLiteral("the data could not be read or saved"));
}

}  // namespace ui
