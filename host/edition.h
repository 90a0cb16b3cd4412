#pragma once
// The two executables are built from this one code base. The host's shared
// code is compiled once, so it takes the edition as a run-time value; only
// main.cpp, compiled per executable with ORBAY_EDITION_RETAIL or
// ORBAY_EDITION_RESTAURANT, may read kEdition.

namespace host {

enum class Edition { Retail, Restaurant };

inline constexpr const char* windowTitle(Edition edition) {
  return edition == Edition::Restaurant ? "OrbayRest" : "OrbayRetail POS";
}

#if defined(ORBAY_EDITION_RESTAURANT)
inline constexpr Edition kEdition = Edition::Restaurant;
#elif defined(ORBAY_EDITION_RETAIL)
inline constexpr Edition kEdition = Edition::Retail;
#endif

}  // namespace host
