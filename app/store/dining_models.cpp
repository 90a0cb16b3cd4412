#include <app/store/dining_models.h>

namespace store {

StoreResult<std::int64_t> QrOrder::countPendingChecked() {
  // json_type tells the boolean true from the number 1, which json_extract
  // gives for both. Most rows settle on the type alone, so the document is
  // parsed once for them (twice for a number or a text).
  static const std::string kWaiting =
      "CASE json_type(data,'$.isPending')"
      " WHEN 'true' THEN 1"
      " WHEN 'integer' THEN json_extract(data,'$.isPending') = 1"
      " WHEN 'real' THEN json_extract(data,'$.isPending') = 1"
      " WHEN 'text' THEN json_extract(data,'$.isPending') = 'true'"
      " ELSE 0 END";
  try {
    return {detail::countWhere(slot(), kWaiting)};
  } catch (const std::exception& e) {
    return fail<std::int64_t>("Count", e);
  }
}

}  // namespace store
