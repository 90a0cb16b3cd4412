#pragma once
// Which of the six selling layouts the hub opens for a user.

#include <app/store/record.h>

#include <QString>

namespace dashboard {

inline const QString kActiveLayoutKey = QStringLiteral("orbay_retail_pos_layout_active");
inline const QString kAccountLayoutPrefix = QStringLiteral("orbay_retail_pos_layout_");

// The device-wide choice when it is a layout code; else, for an account with
// an id, that account's stored choice whatever it holds; when nothing is
// stored, the company profile's `posScreen`. Anything but "pos2".."pos6" is
// "pos1". Reads the preferences store.
QString choosePosLayout(const store::Record& account);

}  // namespace dashboard
