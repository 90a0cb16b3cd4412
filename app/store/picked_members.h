#pragma once
// The scanner behind selectKeys (document_query.cpp) for one stored text, for
// a reader that selects the documents' text beside key columns of its own.

#include <app/store/record.h>

#include <string>
#include <string_view>
#include <vector>

namespace store::detail {

// The members `keys` of one stored document's JSON text, picked as
// selectKeys picks them (the rest is skipped, never decoded). Throws on
// text that is not JSON.
Record pickMembers(std::string_view json, const std::vector<std::string>& keys);
// The same members' JSON texts, in the order of `keys` (empty for a key the
// document does not hold), for a reader that reads them its own way; and
// one such text read as pickMembers reads it.
std::vector<std::string_view> pickMemberTexts(std::string_view json, const std::vector<std::string>& keys);
Record pickedMember(std::string_view text);

}  // namespace store::detail
