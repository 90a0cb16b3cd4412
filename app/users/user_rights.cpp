#include <app/users/user_rights.h>

#include <app/store/staff.h>

namespace users {

const std::array<RightKey, 16> kHomeRights = {{
    {"home_1", "POS"},
    {"home_2", "Products / Menu"},
    {"home_3", "Purchase Entry"},
    {"home_4", "Inventory Management"},
    {"home_5", "Barcode Printer"},
    {"home_6", "Expense Entry"},
    {"home_7", "Receive Payment"},
    {"home_8", "POS Report"},
    {"home_9", "Quotation"},
    {"home_10", "Settings"},
    {"home_11", "Work Periods"},
    {"home_12", "Customers"},
    {"home_13", "Stock Ledger"},
    {"home_14", "User Registration"},
    {"home_15", "Sales Return"},
    {"home_16", "Online Report"},
}};

const std::vector<RightGroup> kRightGroups = {
    {"transaction",
     "transaction",
     {{"transaction_1", "point_of_sale"},
      {"transaction_2", "Stock Ledger"},
      {"transaction_3", "purchase_entry"},
      {"transaction_4", "expense_entry"},
      {"transaction_5", "Inventory Management"}}},
    {"master",
     "master",
     {{"master_1", "Inventory Management"},
      {"master_2", "Product Categories"},
      {"master_3", "Suppliers"},
      {"master_4", "Products"},
      {"master_5", "inventory"}}},
    {"retail-cloud",
     "retail-cloud",
     {{"retail_cloud_scan_cash", "Scan Cash Order QR"},
      {"retail_cloud_1", "retail_menu_qr"},
      {"retail_cloud_2", "online_report_qr"},
      {"retail_cloud_3", "link_report_login"},
      {"retail_cloud_4", "cloud_order"},
      {"retail_cloud_5", "retail-cloud action"},
      {"retail_cloud_6", "cloud_menu_settings"}}},
    {"translation",
     "translation",
     {{"translation_1", "Translate item names in bulk"},
      {"translation_2", "Bulk Menu Scanner"},
      {"translation_3", "Barcode Printer"}}},
    {"customers", "customers", {{"customers_1", "customer_info"}, {"customers_2", "supplier_info"}}},
    {"reports",
     "reports",
     {{"reports_1", "pos_record"},
      {"reports_2", "purchase_record"},
      {"reports_3", "sale_tax"},
      {"reports_4", "purchase_tax"},
      {"reports_5", "credit_notes"},
      {"reports_6", "wp_reports_title"},
      {"reports_7", "inventory_stock_ledger"},
      {"reports_8", "raw_material_ledger"}}},
    {"accounts",
     "accounts",
     {{"accounts_1", "sundry_debtors"},
      {"accounts_2", "sundry_creditors"},
      {"accounts_3", "day_book"},
      {"accounts_4", "general_ledger"},
      {"accounts_5", "cash_bank"},
      {"accounts_6", "profit_loss"},
      {"accounts_7", "trial_balance"},
      {"accounts_8", "balance_sheet"}}},
    {"Pos Settting",
     "Pos Settting",
     {{"pos_settting_1", "settings"},
      {"pos_settting_2", "backup_restore"},
      {"pos_settting_3", "Barcode & Labels"}}},
};

std::vector<RightKey> allRightKeys() {
  std::vector<RightKey> out(kHomeRights.begin(), kHomeRights.end());
  for (const auto& g : kRightGroups) out.insert(out.end(), g.keys.begin(), g.keys.end());
  return out;
}

QString homeRightKey(int n) { return QStringLiteral("home_") + QString::number(n); }

bool isValidStaffPin(const QString& typed) {
  const QString pin = typed.trimmed();
  if (pin.size() != 4) return false;
  for (QChar c : pin)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

store::Record loggedInStaff(const store::Record& staffRecord) {
  store::Record copy = staffRecord.is_object() ? staffRecord : store::Record::object();
  copy["role"] = kStaffMarker;
  copy["userType"] = kStaffMarker;
  return copy;
}

bool RetailUserRights::isStaff(const store::Record& user) {
  auto is = [&](const char* key) {
    const store::Record* v = store::find(user, key);
    return v && v->is_string() && v->get_ref<const std::string&>() == kStaffMarker;
  };
  return is("role") || is("userType");
}

store::Record RetailUserRights::parse(const store::Record& value) {
  store::Record out = store::Record::object();
  if (!value.is_object()) return out;
  for (auto it = value.begin(); it != value.end(); ++it)
    out[it.key()] = it.value().is_boolean() && it.value().get<bool>();
  return out;
}

bool RetailUserRights::allowed(const store::Record& rights, std::string_view key) {
  return store::isTrue(rights, key);
}

store::Record RetailUserRights::readStaff(const QString& staffId) {
  const auto record = store::Waiter::get(staffId);
  if (!record) return store::Record::object();
  const store::Record* map = store::find(*record, kRightsMapKey);
  return parse(map ? *map : store::Record());
}

bool RetailUserRights::saveStaff(const QString& staffId, const store::Record& rights) {
  if (staffId.isEmpty()) return false;
  // The check and the write are one patch: a user deleted meanwhile is not
  // brought back as a bare rights record.
  store::Record change = store::Record::object();
  change[kRightsMapKey] = rights.is_object() ? rights : store::Record::object();
  return store::Waiter::patch(staffId, change).has_value();
}

bool RetailQuickAddAccess::allows(const store::Record& user, const std::vector<QString>& keys) {
  try {
    if (!user.is_object()) return false;
    if (!RetailUserRights::isStaff(user)) return true;
    const QString id = store::text(user, "id");
    if (id.isEmpty()) return false;
    const store::Record rights = RetailUserRights::readStaff(id);
    for (const QString& key : keys)
      if (RetailUserRights::allowed(rights, key.toStdString())) return true;
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace users
