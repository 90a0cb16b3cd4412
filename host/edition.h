#pragma once
// The two executables are built from this one code base; ORBAY_EDITION_RETAIL
// or ORBAY_EDITION_RESTAURANT is set per executable by the build.

namespace host {

enum class Edition { Retail, Restaurant };

#if defined(ORBAY_EDITION_RESTAURANT)
inline constexpr Edition kEdition = Edition::Restaurant;
inline constexpr const char* kWindowTitle = "OrbayRest";
#else
inline constexpr Edition kEdition = Edition::Retail;
inline constexpr const char* kWindowTitle = "OrbayRetail POS";
#endif

}  // namespace host
