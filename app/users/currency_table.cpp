#include <app/users/currency_table.h>

#include <algorithm>
#include <iterator>

namespace users {

namespace {

struct Entry {
  const char* code;
  const char* symbol;
  const char* country;
  const char* majorSingular;
  const char* majorPlural;
  const char* minorSingular;
  const char* minorPlural;
};

// Table order matters: the lists show it and the lookup by symbol takes the
// first match.
constexpr Entry kEntries[] = {
    {"AFN", "؋", "Afghanistan", "Afghani", "Afghanis", "Pul", "Puls"},
    {"ALL", "L", "Albania", "Lek", "Lekë", "Qindarkë", "Qindarka"},
    {"DZD", "د.ج", "Algeria", "Dinar", "Dinars", "Santeem", "Santeems"},
    {"EUR_AD", "€", "Andorra", "Euro", "Euros", "Cent", "Cents"},
    {"AOA", "Kz", "Angola", "Kwanza", "Kwanzas", "Cêntimo", "Cêntimos"},
    {"XCD_AG", "$", "Antigua and Barbuda", "Dollar", "Dollars", "Cent", "Cents"},
    {"ARS", "$", "Argentina", "Peso", "Pesos", "Centavo", "Centavos"},
    {"AMD", "֏", "Armenia", "Dram", "Drams", "Luma", "Lumas"},
    {"AUD", "A$", "Australia", "Dollar", "Dollars", "Cent", "Cents"},
    {"EUR_AT", "€", "Austria", "Euro", "Euros", "Cent", "Cents"},
    {"AZN", "₼", "Azerbaijan", "Manat", "Manats", "Qəpik", "Qəpiks"},
    {"BSD", "$", "Bahamas", "Dollar", "Dollars", "Cent", "Cents"},
    {"BHD", ".د.ب", "Bahrain", "Dinar", "Dinars", "Fil", "Fils"},
    {"BDT", "৳", "Bangladesh", "Taka", "Takas", "Poisha", "Poishas"},
    {"BBD", "$", "Barbados", "Dollar", "Dollars", "Cent", "Cents"},
    {"BYN", "Br", "Belarus", "Ruble", "Rubles", "Kopek", "Kopeks"},
    {"EUR_BE", "€", "Belgium", "Euro", "Euros", "Cent", "Cents"},
    {"BZD", "$", "Belize", "Dollar", "Dollars", "Cent", "Cents"},
    {"XOF_BJ", "CFA", "Benin", "Franc", "Francs", "Centime", "Centimes"},
    {"BTN", "Nu.", "Bhutan", "Ngultrum", "Ngultrums", "Chhertum", "Chhertums"},
    {"BOB", "Bs.", "Bolivia", "Boliviano", "Bolivianos", "Centavo", "Centavos"},
    {"BAM", "KM", "Bosnia and Herzegovina", "Mark", "Marks", "Fening", "Fenings"},
    {"BWP", "P", "Botswana", "Pula", "Pulas", "Thebe", "Thebes"},
    {"BRL", "R$", "Brazil", "Real", "Reais", "Centavo", "Centavos"},
    {"BND", "$", "Brunei", "Dollar", "Dollars", "Cent", "Cents"},
    {"BGN", "лв", "Bulgaria", "Lev", "Leva", "Stotinka", "Stotinki"},
    {"XOF_BF", "CFA", "Burkina Faso", "Franc", "Francs", "Centime", "Centimes"},
    {"BIF", "FBu", "Burundi", "Franc", "Francs", "Centime", "Centimes"},
    {"CVE", "Esc", "Cabo Verde", "Escudo", "Escudos", "Centavo", "Centavos"},
    {"KHR", "៛", "Cambodia", "Riel", "Riels", "Sen", "Sen"},
    {"XAF_CM", "FCFA", "Cameroon", "Franc", "Francs", "Centime", "Centimes"},
    {"CAD", "C$", "Canada", "Dollar", "Dollars", "Cent", "Cents"},
    {"XAF_CF", "FCFA", "Central African Republic", "Franc", "Francs", "Centime", "Centimes"},
    {"XAF_TD", "FCFA", "Chad", "Franc", "Francs", "Centime", "Centimes"},
    {"CLP", "$", "Chile", "Peso", "Pesos", "Centavo", "Centavos"},
    {"CNY", "¥", "China", "Yuan", "Yuan", "Fen", "Fen"},
    {"COP", "$", "Colombia", "Peso", "Pesos", "Centavo", "Centavos"},
    {"KMF", "CF", "Comoros", "Franc", "Francs", "Centime", "Centimes"},
    {"CDF", "FC", "Congo, Democratic Republic", "Franc", "Francs", "Centime", "Centimes"},
    {"XAF_CG", "FCFA", "Congo, Republic", "Franc", "Francs", "Centime", "Centimes"},
    {"CRC", "₡", "Costa Rica", "Colón", "Colóns", "Céntimo", "Céntimos"},
    {"XOF_CI", "CFA", "Côte d'Ivoire", "Franc", "Francs", "Centime", "Centimes"},
    {"EUR_HR", "€", "Croatia", "Euro", "Euros", "Cent", "Cents"},
    {"CUP", "$", "Cuba", "Peso", "Pesos", "Centavo", "Centavos"},
    {"EUR_CY", "€", "Cyprus", "Euro", "Euros", "Cent", "Cents"},
    {"CZK", "Kč", "Czech Republic", "Koruna", "Korunas", "Haléř", "Haléřs"},
    {"DKK", "kr", "Denmark", "Krone", "Kroner", "Øre", "Øre"},
    {"DJF", "Fdj", "Djibouti", "Franc", "Francs", "Centime", "Centimes"},
    {"XCD_DM", "$", "Dominica", "Dollar", "Dollars", "Cent", "Cents"},
    {"DOP", "$", "Dominican Republic", "Peso", "Pesos", "Centavo", "Centavos"},
    {"USD_EC", "$", "Ecuador", "Dollar", "Dollars", "Cent", "Cents"},
    {"EGP", "EGP", "Egypt", "Pound", "Pounds", "Piastre", "Piastres"},
    {"USD_SV", "$", "El Salvador", "Dollar", "Dollars", "Cent", "Cents"},
    {"XAF_GQ", "FCFA", "Equatorial Guinea", "Franc", "Francs", "Centime", "Centimes"},
    {"ERN", "Nfk", "Eritrea", "Nakfa", "Nakfas", "Cent", "Cents"},
    {"EUR_EE", "€", "Estonia", "Euro", "Euros", "Cent", "Cents"},
    {"SZL", "L", "Eswatini", "Lilangeni", "Emalangeni", "Cent", "Cents"},
    {"ETB", "Br", "Ethiopia", "Birr", "Birr", "Santim", "Santims"},
    {"FJD", "$", "Fiji", "Dollar", "Dollars", "Cent", "Cents"},
    {"EUR_FI", "€", "Finland", "Euro", "Euros", "Cent", "Cents"},
    {"EUR_FR", "€", "France", "Euro", "Euros", "Cent", "Cents"},
    {"XAF_GA", "FCFA", "Gabon", "Franc", "Francs", "Centime", "Centimes"},
    {"GMD", "D", "Gambia", "Dalasi", "Dalasis", "Butut", "Bututs"},
    {"GEL", "₾", "Georgia", "Lari", "Laris", "Tetri", "Tetris"},
    {"EUR_DE", "€", "Germany", "Euro", "Euros", "Cent", "Cents"},
    {"GHS", "₵", "Ghana", "Cedi", "Cedis", "Pesewa", "Pesewas"},
    {"EUR_GR", "€", "Greece", "Euro", "Euros", "Cent", "Cents"},
    {"XCD_GD", "$", "Grenada", "Dollar", "Dollars", "Cent", "Cents"},
    {"GTQ", "Q", "Guatemala", "Quetzal", "Quetzals", "Centavo", "Centavos"},
    {"GNF", "FG", "Guinea", "Franc", "Francs", "Centime", "Centimes"},
    {"XOF_GW", "CFA", "Guinea-Bissau", "Franc", "Francs", "Centime", "Centimes"},
    {"GYD", "$", "Guyana", "Dollar", "Dollars", "Cent", "Cents"},
    {"HTG", "G", "Haiti", "Gourde", "Gourdes", "Centime", "Centimes"},
    {"HNL", "L", "Honduras", "Lempira", "Lempiras", "Centavo", "Centavos"},
    {"HUF", "Ft", "Hungary", "Forint", "Forints", "Fillér", "Fillérs"},
    {"ISK", "kr", "Iceland", "Krona", "Kronur", "Eyrir", "Aurar"},
    {"INR", "₹", "India", "Rupee", "Rupees", "Paisa", "Paise"},
    {"IDR", "Rp", "Indonesia", "Rupiah", "Rupiahs", "Sen", "Sen"},
    {"IRR", "﷼", "Iran", "Rial", "Rials", "Toman", "Tomans"},
    {"IQD", "ع.د", "Iraq", "Dinar", "Dinars", "Fil", "Fils"},
    {"EUR_IE", "€", "Ireland", "Euro", "Euros", "Cent", "Cents"},
    {"ILS", "₪", "Israel", "Shekel", "Shekels", "Agora", "Agorot"},
    {"EUR_IT", "€", "Italy", "Euro", "Euros", "Cent", "Cents"},
    {"JMD", "$", "Jamaica", "Dollar", "Dollars", "Cent", "Cents"},
    {"JPY", "¥", "Japan", "Yen", "Yen", "Sen", "Sen"},
    {"JOD", "JOD", "Jordan", "Dinar", "Dinars", "Piastre", "Piastres"},
    {"KZT", "₸", "Kazakhstan", "Tenge", "Tenges", "Tiyn", "Tiyns"},
    {"KES", "KSh", "Kenya", "Shilling", "Shillings", "Cent", "Cents"},
    {"AUD_KI", "A$", "Kiribati", "Dollar", "Dollars", "Cent", "Cents"},
    {"KPW", "₩", "North Korea", "Won", "Won", "Chon", "Chon"},
    {"KRW", "₩", "South Korea", "Won", "Won", "Jeon", "Jeon"},
    {"KWD", "KWD", "Kuwait", "Dinar", "Dinars", "Fil", "Fils"},
    {"KGS", "с", "Kyrgyzstan", "Som", "Soms", "Tyiyn", "Tyiyns"},
    {"LAK", "₭", "Laos", "Kip", "Kips", "Att", "Att"},
    {"EUR_LV", "€", "Latvia", "Euro", "Euros", "Cent", "Cents"},
    {"LBP", "ل.ل", "Lebanon", "Pound", "Pounds", "Piastre", "Piastres"},
    {"LSL", "L", "Lesotho", "Loti", "Maloti", "Sente", "Lisente"},
    {"LRD", "$", "Liberia", "Dollar", "Dollars", "Cent", "Cents"},
    {"LYD", "LD", "Libya", "Dinar", "Dinars", "Dirham", "Dirhams"},
    {"CHF_LI", "CHF", "Liechtenstein", "Franc", "Francs", "Rappen", "Rappen"},
    {"EUR_LT", "€", "Lithuania", "Euro", "Euros", "Cent", "Cents"},
    {"EUR_LU", "€", "Luxembourg", "Euro", "Euros", "Cent", "Cents"},
    {"MGA", "Ar", "Madagascar", "Ariary", "Ariarys", "Iraimbilanja", "Iraimbilanjas"},
    {"MWK", "MK", "Malawi", "Kwacha", "Kwachas", "Tambala", "Tambalas"},
    {"MYR", "RM", "Malaysia", "Ringgit", "Ringgits", "Sen", "Sen"},
    {"MVR", "Rf", "Maldives", "Rufiyaa", "Rufiyaas", "Laari", "Laaris"},
    {"XOF_ML", "CFA", "Mali", "Franc", "Francs", "Centime", "Centimes"},
    {"EUR_MT", "€", "Malta", "Euro", "Euros", "Cent", "Cents"},
    {"USD_MH", "$", "Marshall Islands", "Dollar", "Dollars", "Cent", "Cents"},
    {"MRU", "UM", "Mauritania", "Ouguiya", "Ouguiyas", "Khoums", "Khoums"},
    {"MUR", "₨", "Mauritius", "Rupee", "Rupees", "Cent", "Cents"},
    {"MXN", "$", "Mexico", "Peso", "Pesos", "Centavo", "Centavos"},
    {"USD_FM", "$", "Micronesia", "Dollar", "Dollars", "Cent", "Cents"},
    {"MDL", "L", "Moldova", "Leu", "Lei", "Ban", "Bani"},
    {"EUR_MC", "€", "Monaco", "Euro", "Euros", "Cent", "Cents"},
    {"MNT", "₮", "Mongolia", "Tögrög", "Tögrögs", "Möngö", "Möngös"},
    {"EUR_ME", "€", "Montenegro", "Euro", "Euros", "Cent", "Cents"},
    {"MAD", "د.م.", "Morocco", "Dirham", "Dirhams", "Santim", "Santims"},
    {"MZN", "MT", "Mozambique", "Metical", "Meticals", "Centavo", "Centavos"},
    {"MMK", "K", "Myanmar", "Kyat", "Kyats", "Pya", "Pyas"},
    {"NAD", "$", "Namibia", "Dollar", "Dollars", "Cent", "Cents"},
    {"AUD_NR", "A$", "Nauru", "Dollar", "Dollars", "Cent", "Cents"},
    {"NPR", "₨", "Nepal", "Rupee", "Rupees", "Paisa", "Paise"},
    {"EUR_NL", "€", "Netherlands", "Euro", "Euros", "Cent", "Cents"},
    {"NZD", "NZ$", "New Zealand", "Dollar", "Dollars", "Cent", "Cents"},
    {"NIO", "C$", "Nicaragua", "Córdoba", "Córdobas", "Centavo", "Centavos"},
    {"XOF_NE", "CFA", "Niger", "Franc", "Francs", "Centime", "Centimes"},
    {"NGN", "₦", "Nigeria", "Naira", "Nairas", "Kobo", "Kobos"},
    {"MKD", "ден", "North Macedonia", "Denar", "Denars", "Deni", "Denis"},
    {"NOK", "kr", "Norway", "Krone", "Kroner", "Øre", "Øre"},
    {"OMR", "ر.ع.", "Oman", "Rial", "Rials", "Baisa", "Baisas"},
    {"PKR", "₨", "Pakistan", "Rupee", "Rupees", "Paisa", "Paise"},
    {"USD_PW", "$", "Palau", "Dollar", "Dollars", "Cent", "Cents"},
    {"PAB", "B/.", "Panama", "Balboa", "Balboas", "Centésimo", "Centésimos"},
    {"PGK", "K", "Papua New Guinea", "Kina", "Kina", "Toea", "Toea"},
    {"PYG", "₲", "Paraguay", "Guaraní", "Guaraníes", "Céntimo", "Céntimos"},
    {"PEN", "S/.", "Peru", "Sol", "Soles", "Céntimo", "Céntimos"},
    {"PHP", "₱", "Philippines", "Peso", "Pesos", "Centavo", "Centavos"},
    {"PLN", "zł", "Poland", "Złoty", "Złotys", "Grosz", "Grosze"},
    {"EUR_PT", "€", "Portugal", "Euro", "Euros", "Cent", "Cents"},
    {"QAR", "ر.ق", "Qatar", "Riyal", "Riyals", "Dirham", "Dirhams"},
    {"RON", "lei", "Romania", "Leu", "Lei", "Ban", "Bani"},
    {"RUB", "₽", "Russia", "Ruble", "Rubles", "Kopek", "Kopeks"},
    {"RWF", "FRw", "Rwanda", "Franc", "Francs", "Centime", "Centimes"},
    {"XCD_KN", "$", "Saint Kitts and Nevis", "Dollar", "Dollars", "Cent", "Cents"},
    {"XCD_LC", "$", "Saint Lucia", "Dollar", "Dollars", "Cent", "Cents"},
    {"XCD_VC", "$", "Saint Vincent and the Grenadines", "Dollar", "Dollars", "Cent", "Cents"},
    {"WST", "WS$", "Samoa", "Tālā", "Tālās", "Sene", "Senes"},
    {"EUR_SM", "€", "San Marino", "Euro", "Euros", "Cent", "Cents"},
    {"STN", "Db", "Sao Tome and Principe", "Dobra", "Dobras", "Cêntimo", "Cêntimos"},
    {"SAR", "ر.س", "Saudi Arabia", "Riyal", "Riyals", "Halala", "Halalas"},
    {"XOF_SN", "CFA", "Senegal", "Franc", "Francs", "Centime", "Centimes"},
    {"RSD", "дин", "Serbia", "Dinar", "Dinars", "Para", "Paras"},
    {"SCR", "₨", "Seychelles", "Rupee", "Rupees", "Cent", "Cents"},
    {"SLL", "Le", "Sierra Leone", "Leone", "Leones", "Cent", "Cents"},
    {"SGD", "S$", "Singapore", "Dollar", "Dollars", "Cent", "Cents"},
    {"EUR_SK", "€", "Slovakia", "Euro", "Euros", "Cent", "Cents"},
    {"EUR_SI", "€", "Slovenia", "Euro", "Euros", "Cent", "Cents"},
    {"SBD", "$", "Solomon Islands", "Dollar", "Dollars", "Cent", "Cents"},
    {"SOS", "Sh.So.", "Somalia", "Shilling", "Shillings", "Cent", "Cents"},
    {"ZAR", "R", "South Africa", "Rand", "Rands", "Cent", "Cents"},
    {"EUR_ES", "€", "Spain", "Euro", "Euros", "Cent", "Cents"},
    {"LKR", "Rs", "Sri Lanka", "Rupee", "Rupees", "Cent", "Cents"},
    {"SDG", "SDG", "Sudan", "Pound", "Pounds", "Piastre", "Piastres"},
    {"SRD", "$", "Suriname", "Dollar", "Dollars", "Cent", "Cents"},
    {"SEK", "kr", "Sweden", "Krona", "Kronor", "Öre", "Öre"},
    {"CHF", "CHF", "Switzerland", "Franc", "Francs", "Rappen", "Rappen"},
    {"SYP", "£S", "Syria", "Pound", "Pounds", "Piastre", "Piastres"},
    {"TWD", "NT$", "Taiwan", "Dollar", "Dollars", "Cent", "Cents"},
    {"TJS", "ЅМ", "Tajikistan", "Somoni", "Somonis", "Diram", "Dirams"},
    {"TZS", "TSh", "Tanzania", "Shilling", "Shillings", "Cent", "Cents"},
    {"THB", "฿", "Thailand", "Baht", "Baht", "Satang", "Satangs"},
    {"USD_TL", "$", "Timor-Leste", "Dollar", "Dollars", "Cent", "Cents"},
    {"XOF_TG", "CFA", "Togo", "Franc", "Francs", "Centime", "Centimes"},
    {"TOP", "T$", "Tonga", "Paʻanga", "Paʻangas", "Seniti", "Senitis"},
    {"TTD", "$", "Trinidad and Tobago", "Dollar", "Dollars", "Cent", "Cents"},
    {"TND", "د.ت", "Tunisia", "Dinar", "Dinars", "Millime", "Millimes"},
    {"TRY", "₺", "Turkey", "Lira", "Liras", "Kuruş", "Kuruş"},
    {"TMT", "T", "Turkmenistan", "Manat", "Manats", "Tennesi", "Tennesi"},
    {"AUD_TV", "A$", "Tuvalu", "Dollar", "Dollars", "Cent", "Cents"},
    {"UGX", "USh", "Uganda", "Shilling", "Shillings", "Cent", "Cents"},
    {"UAH", "₴", "Ukraine", "Hryvnia", "Hryvnias", "Kopiyka", "Kopiykas"},
    {"AED", "د.إ", "United Arab Emirates", "Dirham", "Dirhams", "Fil", "Fils"},
    {"GBP", "£", "United Kingdom", "Pound", "Pounds", "Penny", "Pence"},
    {"USD", "$", "United States", "Dollar", "Dollars", "Cent", "Cents"},
    {"UYU", "$", "Uruguay", "Peso", "Pesos", "Centésimo", "Centésimos"},
    {"UZS", "so'm", "Uzbekistan", "Som", "Soms", "Tiyin", "Tiyins"},
    {"VUV", "VT", "Vanuatu", "Vatu", "Vatu", "Cent", "Cents"},
    {"EUR_VA", "€", "Vatican City", "Euro", "Euros", "Cent", "Cents"},
    {"VES", "Bs.", "Venezuela", "Bolívar", "Bolívares", "Céntimo", "Céntimos"},
    {"VND", "₫", "Vietnam", "Dong", "Dongs", "Xu", "Xus"},
    {"YER", "﷼", "Yemen", "Rial", "Rials", "Fils", "Fils"},
    {"ZMW", "ZMW", "Zambia", "Kwacha", "Kwachas", "Ngwee", "Ngwees"},
    {"ZWL", "ZWL", "Zimbabwe", "Dollar", "Dollars", "Cent", "Cents"},
};

}  // namespace

std::vector<CurrencyRow> currencyTable() {
  std::vector<CurrencyRow> rows;
  rows.reserve(std::size(kEntries));
  for (const Entry& e : kEntries) {
    const QString code = QString::fromUtf8(e.code);
    const QString symbol = QString::fromUtf8(e.symbol);
    const QString name = symbol + QStringLiteral(" - ") + QString::fromUtf8(e.country) +
                         QStringLiteral(" (") + code.left(3) + QStringLiteral(")");
    rows.push_back({code, symbol, name, QString::fromUtf8(e.majorSingular), QString::fromUtf8(e.majorPlural),
                    QString::fromUtf8(e.minorSingular), QString::fromUtf8(e.minorPlural)});
  }
  return rows;
}

const std::vector<CurrencyRow>& sharedCurrencyTable() {
  static const std::vector<CurrencyRow> table = currencyTable();
  return table;
}

const CurrencyRow* findCurrencyByCode(const std::vector<CurrencyRow>& table, const QString& code) {
  auto it = std::find_if(table.begin(), table.end(), [&](const CurrencyRow& r) { return r.code == code; });
  return it == table.end() ? nullptr : &*it;
}

const CurrencyRow* findCurrencyBySymbol(const std::vector<CurrencyRow>& table, const QString& symbol) {
  auto it =
      std::find_if(table.begin(), table.end(), [&](const CurrencyRow& r) { return r.symbol == symbol; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace users
