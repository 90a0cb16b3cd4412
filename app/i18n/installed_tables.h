#pragma once
// What a page built from the whole translation catalogue needs: the tables
// the lookups use, and a number that changes whenever they do, so that such
// a page may be kept until then.

#include <app/i18n/translations.h>

#include <cstdint>

namespace i18n {

// The installed tables (the built-in ones with the files read, when none
// are installed yet).
TranslationTables installedTranslationTables();
std::uint64_t translationTablesGeneration();

}  // namespace i18n
