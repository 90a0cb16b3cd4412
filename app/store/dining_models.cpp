#include <app/store/dining_models.h>

namespace store {

StoreResult<std::int64_t> QrOrder::countPendingChecked() {
  // json_type tells the boolean true from the number 1, which json_extract
  // gives for both.
  static const std::string kWaiting =
      "json_type(data,'$.isPending') = 'true'"
      " OR (json_type(data,'$.isPending') IN ('integer','real') AND json_extract(data,'$.isPending') = 1)"
      " OR (json_type(data,'$.isPending') = 'text' AND json_extract(data,'$.isPending') = 'true')";
  try {
    return {detail::countWhere(slot(), kWaiting)};
  } catch (const std::exception& e) {
    return fail<std::int64_t>("Count", e);
  }
}

}  // namespace store
