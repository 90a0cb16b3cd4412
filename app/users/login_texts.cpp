#include <app/users/login_texts.h>

#include <app/i18n/app_locale.h>

#include <QLocale>

#include <array>

namespace users {

namespace {

struct LoginText {
  const char* en;
  const char* ar;
  const char* ur;
  const char* fr;
  const char* bn;
  const char* tr;
};

// nullptr: no text in that language yet; the English one is shown.
constexpr std::array<LoginText, 21> kTexts{{
    {"Tillwise POS Login", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Exit", "خروج", "خروج", "Quitter", "প্রস্থান", "Çıkış"},
    {"Keyboard", "لوحة المفاتيح", "کی بورڈ", "Clavier", "কীবোর্ড", "Klavye"},
    {"Could not open keyboard", "تعذر فتح لوحة المفاتيح", "کی بورڈ نہیں کھل سکا",
     "Impossible d’ouvrir le clavier", "কীবোর্ড খোলা যায়নি", "Klavye açılamadı"},
    {"Username", "اسم المستخدم", "صارف نام", "Nom d’utilisateur", "ব্যবহারকারীর নাম", "Kullanıcı adı"},
    {"Password", "كلمة المرور", "پاس ورڈ", "Mot de passe", "পাসওয়ার্ড", "Şifre"},
    {"Invalid username or password", "اسم المستخدم أو كلمة المرور غير صحيحة", "غلط صارف نام یا پاس ورڈ",
     "Identifiant ou mot de passe incorrect", "ভুল ব্যবহারকারীর নাম বা পাসওয়ার্ড",
     "Kullanıcı adı veya şifre hatalı"},
    {"Enter username and four-digit password", "أدخل اسم المستخدم وكلمة مرور من أربعة أرقام",
     "صارف نام اور چار ہندسوں کا پاس ورڈ درج کریں", "Saisissez le nom et le code à quatre chiffres",
     "নাম ও চার সংখ্যার পাসওয়ার্ড দিন", "Kullanıcı adı ve dört haneli şifre girin"},
    {"Login unavailable", "تسجيل الدخول غير متاح", "لاگ ان دستیاب نہیں", "Connexion indisponible",
     "লগইন অনুপলব্ধ", "Giriş kullanılamıyor"},
    {"Retry", "إعادة المحاولة", "دوبارہ کوشش", "Réessayer", "আবার চেষ্টা", "Tekrar dene"},
    {"Login", "تسجيل الدخول", "لاگ اِن", "Connexion", "লগইন", "Giriş Yap"},
    {"Login Page", "صفحة تسجيل الدخول", "لاگ اِن صفحہ", "Page de connexion", "লগইন পৃষ্ঠা", "Giriş Sayfası"},
    {"Close Application?", "إغلاق التطبيق؟", "ایپ بند کریں؟", "Fermer l’application ?", "অ্যাপ বন্ধ করবেন?",
     "Uygulama kapatılsın mı?"},
    {"Would you like to create a Quick Backup before closing?",
     "هل تريد إنشاء نسخة احتياطية سريعة قبل الإغلاق؟", "بند کرنے سے پہلے فوری بیک اپ بنانا چاہتے ہیں؟",
     "Voulez-vous créer une sauvegarde rapide avant de fermer ?", "বন্ধ করার আগে দ্রুত ব্যাকআপ তৈরি করতে চান?",
     "Kapatmadan önce hızlı yedek oluşturmak ister misiniz?"},
    {"No, Close", "لا، إغلاق", "نہیں، بند کریں", "Non, fermer", "না, বন্ধ করুন", "Hayır, kapat"},
    {"Yes, Quick Backup", "نعم، نسخة احتياطية سريعة", "ہاں، فوری بیک اپ", "Oui, sauvegarde rapide",
     "হ্যাঁ, দ্রুত ব্যাকআপ", "Evet, hızlı yedek"},
    {"Quick backup could not be started: @error", "تعذر بدء النسخ الاحتياطي السريع: @error",
     "فوری بیک اپ شروع نہیں ہو سکا: @error", "Impossible de démarrer la sauvegarde rapide : @error",
     "দ্রুত ব্যাকআপ শুরু করা যায়নি: @error", "Hızlı yedek başlatılamadı: @error"},
    {"*Not allowed to enter above 4 digits", "*لا يمكن إدخال أكثر من 4 أرقام",
     "*چار سے زیادہ ہندسے درج نہیں کر سکتے", "*Vous ne pouvez pas saisir plus de 4 chiffres",
     "*৪টির বেশি সংখ্যা দেওয়া যাবে না", "*4 haneden fazla girilemez"},
    {"*Please enter your PIN", "*يرجى إدخال رقم PIN", "*براہ کرم اپنا پن درج کریں",
     "*Veuillez saisir votre code PIN", "*অনুগ্রহ করে PIN দিন", "*Lütfen PIN kodunuzu girin"},
    {"*Invalid PIN. Please try again.", "*رقم PIN غير صحيح. حاول مرة أخرى.", "*غلط پن۔ دوبارہ کوشش کریں۔",
     "*Code PIN invalide. Veuillez réessayer.", "*ভুল PIN। আবার চেষ্টা করুন।",
     "*PIN yanlış. Lütfen tekrar deneyin."},
    // The reason the quick backup of the exit flow cannot start, inside
    // "Quick backup could not be started: @error".
    {"backup and restore is not available in this version",
     "النسخ الاحتياطي والاستعادة غير متاحين في هذا الإصدار", "اس ورژن میں بیک اپ اور بحالی دستیاب نہیں",
     "la sauvegarde et la restauration ne sont pas disponibles dans cette version",
     "এই সংস্করণে ব্যাকআপ ও পুনরুদ্ধার উপলব্ধ নয়", "yedekleme ve geri yükleme bu sürümde kullanılamıyor"},
}};

const char* textFor(const LoginText& t, const QString& code) {
  if (code == QLatin1String("ar")) return t.ar;
  if (code == QLatin1String("ur")) return t.ur;
  if (code == QLatin1String("fr")) return t.fr;
  if (code == QLatin1String("bn")) return t.bn;
  if (code == QLatin1String("tr")) return t.tr;
  if (code == QLatin1String("en")) return t.en;
  return nullptr;
}

}  // namespace

QString localizedLoginText(const QString& key, const QString& languageCode) {
  const QString code = languageCode.toLower();
  for (const auto& t : kTexts) {
    if (key != QLatin1String(t.en)) continue;
    const char* s = textFor(t, code);
    return QString::fromUtf8(s ? s : t.en);
  }
  return key;
}

QString _localizedLoginText(const QString& key) {
  // QLocale maps retired language codes to their current ones itself.
  const QString code = i18n::AppLocale::current().name().section(QLatin1Char('_'), 0, 0);
  return localizedLoginText(key, code);
}

}  // namespace users
