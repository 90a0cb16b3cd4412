#pragma once
// Reads dish names and prices out of the text that character recognition
// found on a printed menu (English, Arabic or both). A line with a price
// gives a dish; a name printed on its own line waits for the price line that
// follows it. Pure: no state between calls, no storage.
//
//   const auto dishes = catalog::parseMenuText("Chicken Shawarma\n15.00");
//   // -> { {"Chicken Shawarma", 15} }

#include <QString>

#include <vector>

namespace catalog {

// One dish found on a menu.
struct Detected {
  QString name;
  double price = 0;
};

// The dishes of one recognised text, in reading order; a dish whose name
// (ignoring letter case) and price (to the cent) came before is dropped.
std::vector<Detected> parseMenuText(const QString& text);

// Whether a text holds an Arabic letter (U+0600 to U+06FF): such a name is
// typed right to left.
bool hasArabic(const QString& text);

}  // namespace catalog
