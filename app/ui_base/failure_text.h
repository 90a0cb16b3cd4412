#pragma once
// Failure reasons in the user's language.
//
// A failure carries a reason that a screen puts into its message ("* Failed
// to update PIN: @arg0"). Reasons come from two kinds of places: our own code,
// which throws a reason text key, and the data store or the system, which
// give a technical English text. Neither may reach a translated screen as it
// stands:
//
//   ui::translate(QStringLiteral("* Failed to update PIN: @arg0"),
//                 {{QStringLiteral("arg0"), ui::failureText(out.error)}});

#include <app/core/failure.h>
#include <app/store/database.h>

#include <QString>

namespace ui {

// The reason in the current language: a reason key of ours is translated; a
// technical text of the store is told as the kind of failure it is (busy,
// damaged, cannot be opened, disk full, or could not be read or saved). The
// technical text itself goes to the log, where support can read it.
QString failureText(const QString& reason);
// The same, when the store said what kind of storage failure it was: a full
// disk, a read-only, busy, damaged or newer file is told as one plain
// sentence that says what to do.
QString failureText(const QString& reason, store::StorageProblem problem);
// The sentence for a storage problem; empty for one that has none of its own.
QString storageProblemText(store::StorageProblem problem);

// A failure told whole: the kind's lead in the current language, then the
// sentence (already in the user's language). The leads are translation
// keys, so a refusal on an Arabic screen reads as a refusal in Arabic.
QString failureKindText(core::FailureKind kind);
QString failureText(core::FailureKind kind, const QString& sentence);
// The same for a failure value: its message translated; its detail goes to
// the log.
QString failureText(const core::Failure& failure);

// The reason keys of our own code, each with a text in every language.
namespace reason {
inline constexpr const char* accountMissing = "the account record no longer exists";
inline constexpr const char* accountUnchanged = "the account record was not changed";
}  // namespace reason

}  // namespace ui
