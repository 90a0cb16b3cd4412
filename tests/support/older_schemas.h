#pragma once
// Tables in the forms older versions of the program made, for the tests of
// the schema steps and the restore that take such a file in.

namespace SQLite {
class Database;
}

namespace test_support {

// The orders and products tables with their key columns generated from the
// document (json_<key>, type_<key> and key_<key>) and their indexes, the
// staff-and-time index and the e-invoicing queue's index over the document,
// as schema step 13 left them. The tables must not exist yet; the file's
// version is the caller's to set.
void makeGeneratedKeyColumns(SQLite::Database& db);

}  // namespace test_support
