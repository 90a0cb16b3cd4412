#include <app/printing/auto_print_setting.h>

#include <app/store/account.h>
#include <app/users/account_record.h>

namespace printing {

bool setAutoPrintOnSale(bool on) {
  const auto profile = users::companyProfile();
  if (profile.failed || !profile.value) return false;
  const QString id = store::text(*profile.value, users::account_keys::id);
  if (id.isEmpty()) return false;
  store::Record keys = store::Record::object();
  keys[users::account_keys::autoPrintOnSale] = on;
  const auto patched = store::Account::patchChecked(id, keys);
  return patched.ok() && patched.value.has_value();
}

}  // namespace printing
