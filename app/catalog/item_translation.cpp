#include <app/catalog/item_translation.h>

#include <app/core/json_parse.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/preferences.h>

#include <QCoroNetworkReply>
#include <QDebug>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace catalog {

namespace {

int connectLimitMs = 8000;
int stepLimitMs = 12000;

bool isTarget(const QString& code) {
  for (const char* c : kTargetCodes)
    if (code == QLatin1String(c)) return true;
  return false;
}

}  // namespace

QString translationText(const QString& english, const QStringList& values) {
  QString out = i18n::ScreenTexts::builtin(QStringLiteral("bulk_translation_texts.json")).text(english);
  for (int i = 0; i < values.size(); ++i) out.replace(QStringLiteral("@arg") + QString::number(i), values[i]);
  return out;
}

QString targetLanguageName(const QString& code) {
  static const QHash<QString, QString> names = {
      {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("ar"), QStringLiteral("Arabic")},
      {QStringLiteral("ur"), QStringLiteral("Urdu")},    {QStringLiteral("fr"), QStringLiteral("French")},
      {QStringLiteral("bn"), QStringLiteral("Bengali")}, {QStringLiteral("tr"), QStringLiteral("Turkish")}};
  return names.value(code, code);
}

void setTranslationTimeoutsForTesting(int connectMs, int stepMs) {
  connectLimitMs = connectMs > 0 ? connectMs : 8000;
  stepLimitMs = stepMs > 0 ? stepMs : 12000;
}

QUrl translationService() {
  QString host = platform::Preferences::getString(QString::fromLatin1(kTranslationHostPref), {}).trimmed();
  if (host.isEmpty()) return {};
  if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) host = host.mid(8);
  if (host.endsWith(u'/')) host.chop(1);
  // Only a host and a port: any scheme but https, a path, a query or a
  // user name leaves the service unset.
  if (host.isEmpty() || host.contains(QLatin1String("://")) || host.contains(u'/') || host.contains(u'?') ||
      host.contains(u'#') || host.contains(u'@'))
    return {};
  QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  return url;
}

TranslationSource translationSourceOf(const store::Record& product, const QString& target) {
  const QString name = store::text(product, "name").trimmed();
  if (target != QLatin1String("en")) return {name, QStringLiteral("en")};
  const QString second = store::text(product, "secondName").trimmed();
  const QString secondLanguage = store::text(product, "secondNameLanguage").toLower();
  if (!second.isEmpty() && !secondLanguage.isEmpty() && secondLanguage != QLatin1String("en"))
    return {second, secondLanguage};
  if (const store::Record* map = store::find(product, "translations"); map && map->is_object()) {
    for (auto it = map->begin(); it != map->end(); ++it) {
      const QString code = QString::fromStdString(it.key()).toLower();
      const QString text = QString::fromStdString(store::textOf(it.value())).trimmed();
      if (code != QLatin1String("en") && !text.isEmpty() && isTarget(code)) return {text, code};
    }
  }
  // The name, or nothing: the service is asked to tell the language.
  return {name, QStringLiteral("autodetect")};
}

QByteArray translationQuery(const QString& text, const QString& from, const QString& to) {
  QByteArray q = "q=";
  static const char hex[] = "0123456789ABCDEF";
  for (const char byte : text.trimmed().toUtf8()) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      q += char(c);
    } else if (c == ' ') {
      q += '+';
    } else {
      q += '%';
      q += hex[c >> 4];
      q += hex[c & 15];
    }
  }
  return q + "&langpair=" + from.toUtf8() + "%7C" + to.toUtf8();
}

store::Record translationKeys(const store::Record& product, const QString& language, const QString& result) {
  store::Record map = store::Record::object();
  if (const store::Record* old = store::find(product, "translations"); old && old->is_object())
    for (auto it = old->begin(); it != old->end(); ++it)
      if (!it.value().is_null()) map[it.key()] = store::textOf(it.value());
  map[language.toStdString()] = result.toStdString();
  store::Record keys = store::Record::object();
  keys["translations"] = map;
  keys["secondName"] = result.toStdString();
  keys["secondNameLanguage"] = language.toStdString();
  if (language == QLatin1String("en")) keys["name"] = result.toStdString();
  return keys;
}

QCoro::Task<std::optional<QString>> translateText(QString text, QString from, QString to) {
  const QString source = text.trimmed();
  if (source.isEmpty()) co_return std::nullopt;
  const QUrl service = translationService();
  if (service.isEmpty()) co_return std::nullopt;

  QByteArray address = service.toEncoded() + "/get?" + translationQuery(source, from, to);
  QNetworkRequest request(QUrl::fromEncoded(address, QUrl::StrictMode));
  request.setRawHeader("accept", "application/json");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  // A client of its own, so no connection outlives the request.
  auto network = std::make_unique<QNetworkAccessManager>();
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network->get(request),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  QNetworkReply* raw = reply.get();
  auto failure = std::make_shared<QString>();
  // Qt has no connect time-out: one timer stands for each step, re-armed as
  // the reply moves on, and aborts the reply when a step takes too long.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, raw, [raw, failure] {
    *failure = QStringLiteral("timed out");
    raw->abort();
  });
  limit.start(connectLimitMs);
  QObject::connect(raw, &QNetworkReply::encrypted, &limit, [&limit] { limit.start(stepLimitMs); });
  QObject::connect(raw, &QNetworkReply::requestSent, &limit, [&limit] { limit.start(stepLimitMs); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, &limit, [&limit] { limit.start(stepLimitMs); });
  QObject::connect(raw, &QNetworkReply::readyRead, &limit, [&limit] { limit.start(stepLimitMs); });
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, failure](qint64 received, qint64 total) {
    if (received > kMaxTranslationBody || total > kMaxTranslationBody) {
      *failure = QStringLiteral("answer too large");
      raw->abort();
    }
  });
  auto done = qCoro(raw).waitForFinished();
  co_await done;
  limit.stop();

  std::optional<QString> answer;
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (failure->isEmpty() && status == 200) {
    const QByteArray body = raw->readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(body);
    if (utf8.hasError() || body.size() > kMaxTranslationBody) {
      *failure = QStringLiteral("the answer is not UTF-8");
    } else {
      const auto json = core::parseJsonOrDiscarded<store::Record>(decoded.toStdString());
      const store::Record* data = json.is_object() ? store::find(json, "responseData") : nullptr;
      const store::Record* translated =
          data && data->is_object() ? store::find(*data, "translatedText") : nullptr;
      if (translated && !translated->is_null()) {
        const QString result = QString::fromStdString(store::textOf(*translated)).trimmed();
        if (!result.isEmpty()) answer = result;
      }
      if (!answer) *failure = QStringLiteral("no translated text in the answer");
    }
  } else if (failure->isEmpty()) {
    *failure = raw->error() != QNetworkReply::NoError && status == 0
                   ? raw->errorString()
                   : QStringLiteral("status %1").arg(status);
  }
  if (!answer) qInfo().noquote() << "Translation request failed:" << *failure;
  reply.reset();
  network.reset();
  co_return answer;
}

}  // namespace catalog
