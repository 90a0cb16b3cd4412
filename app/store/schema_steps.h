#pragma once
// The numbered schema steps this program ships. A file's user_version says
// which of them it has had; each runs once, in its own transaction.

#include <app/store/database.h>

#include <string>
#include <utility>
#include <vector>

namespace store::detail {

struct SchemaStep {
  int version;
  const char* name;
  MigrationStep step;
};

// In the order of their versions, from 2 upward. A shipped step is never
// changed: a later need is a new step after the last.
std::vector<SchemaStep> schemaSteps();

// The step that makes the key columns plain columns the writers fill, and
// fills them from the stored documents; a restored file runs it again, so
// that its keys are read from its own documents.
inline constexpr int kDocumentKeysStep = 14;
// The triggers that step makes (document_keys.h), each as its name and the
// SQL SQLite keeps for it: what a restored file may hold of ours.
std::vector<std::pair<std::string, std::string>> keyColumnTriggers();
// The step that keeps the keys the suppliers' list shows in columns beside
// each record (Supplier::derivedKeys), filled from the stored records.
inline constexpr int kSupplierListedKeysStep = 24;

// A table this program makes, with the columns it reads and writes. A file
// whose table of that name lacks one of them was not made by this program
// (or is damaged) and is refused before anything is written to it.
struct TableShape {
  const char* table;
  std::vector<const char*> columns;
};
std::vector<TableShape> knownTableShapes();

}  // namespace store::detail
