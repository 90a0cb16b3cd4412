#pragma once
// The numbered schema steps this program ships. A file's user_version says
// which of them it has had; each runs once, in its own transaction.

#include <app/store/database.h>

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

}  // namespace store::detail
