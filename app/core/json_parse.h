#pragma once
// Reading JSON text that comes from outside the program: stored documents,
// the image package's index, translation files, whatever a device on the
// network or a backup hands over. The text may nest without end, and a deep
// value would overflow the stack of everything that walks it recursively
// afterwards (copies, comparisons, writing it out). Every such text is read
// here, where the nesting is counted while the parser goes (the parser
// itself keeps its own stack on the heap) and a text that nests deeper than
// kJsonDepthLimit is refused before any of that runs.
//
// Plain C++ on nlohmann's types, no Qt: the Windows test program runs it.

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string_view>

namespace core {

// Objects and arrays inside one another, the outermost one counting 1: a
// record { "a": [ [ ] ] } nests 3 deep. Far more than any record of ours
// needs, and a depth that every thread's stack survives.
inline constexpr int kJsonDepthLimit = 256;

// A text that nests deeper than kJsonDepthLimit.
class JsonTooDeep : public std::runtime_error {
 public:
  JsonTooDeep();
};

// The value of a JSON text, for Json = nlohmann::json or
// nlohmann::ordered_json. Throws nlohmann::json::parse_error for a text
// that is not JSON and JsonTooDeep for one that nests too deep.
template <class Json>
Json parseJson(std::string_view text);

// The same without exceptions: a discarded value (is_discarded()) for a text
// that is not JSON or nests too deep.
template <class Json>
Json parseJsonOrDiscarded(std::string_view text);

}  // namespace core
