#include <app/catalog/image_fetcher.h>

#include <app/core/json_parse.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace catalog {

namespace {

bool loopbackAllowed = false;
int transferTimeoutForTesting = 0;

int transferTimeoutMs() {
  return transferTimeoutForTesting > 0 ? transferTimeoutForTesting : ImageFetcherService::kTransferTimeoutMs;
}

QString searchHost() {
  return platform::Preferences::getString(QString::fromLatin1(kImageSearchHostPref), {}).trimmed();
}

bool hasClass(xmlNode* node, const char* wanted) {
  xmlChar* value = xmlGetProp(node, BAD_CAST "class");
  if (!value) return false;
  const QStringList classes = QString::fromUtf8(reinterpret_cast<const char*>(value))
                                  .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  xmlFree(value);
  return classes.contains(QString::fromLatin1(wanted));
}

std::optional<QString> attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (!value) return std::nullopt;
  QString out = QString::fromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

// The elements `tag`.`cls` in document order.
void collect(xmlNode* node, const char* tag, const char* cls, std::vector<xmlNode*>& out) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST tag) == 0 && hasClass(n, cls))
      out.push_back(n);
    collect(n->children, tag, cls, out);
  }
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool isPicture(const QByteArray& bytes) { return !bytes.isEmpty() && !QImage::fromData(bytes).isNull(); }

struct Fetched {
  int status = 0;
  QByteArray body;
  bool ok = false;
};

// One bounded GET: no redirects followed, the whole transfer timed, the
// body capped.
QCoro::Task<Fetched> fetch(QNetworkAccessManager& network, QNetworkRequest request) {
  request.setTransferTimeout(transferTimeoutMs());
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.get(request),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  auto tooBig = std::make_shared<bool>(false);
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooBig](qint64 received, qint64 total) {
    if (received > ImageFetcherService::kMaxBytes || total > ImageFetcherService::kMaxBytes) {
      *tooBig = true;
      raw->abort();
    }
  });
  // Qt's transfer time-out only counts silence: a peer that sends a byte
  // now and then would hold the search for ever. This one counts from the
  // request.
  QTimer whole;
  whole.setSingleShot(true);
  QObject::connect(&whole, &QTimer::timeout, raw, &QNetworkReply::abort);
  whole.start(transferTimeoutMs());
  auto done = qCoro(raw).waitForFinished();
  co_await done;
  whole.stop();
  Fetched out;
  if (*tooBig || raw->error() != QNetworkReply::NoError) co_return out;
  out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = raw->readAll();
  out.ok = out.body.size() <= ImageFetcherService::kMaxBytes;
  co_return out;
}

// Whether every address the candidate's host resolves to may be fetched.
QCoro::Task<bool> hostAdmitted(QString host) {
  QHostAddress literal;
  QList<QHostAddress> addresses;
  if (literal.setAddress(host)) {
    addresses.append(literal);
  } else {
    auto lookup = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
    const QHostInfo info = co_await lookup;
    if (info.error() != QHostInfo::NoError) co_return false;
    addresses = info.addresses();
  }
  if (addresses.isEmpty()) co_return false;
  for (const QHostAddress& a : addresses) {
    if (loopbackAllowed && a.isLoopback()) continue;
    if (!ImageFetcherService::isPublicAddress(a)) co_return false;
  }
  co_return true;
}

QString savePicture(const QByteArray& bytes) {
  const QString folder = platform::AppFileSystem::appDataRoot() + QStringLiteral("/images");
  if (!QDir().mkpath(folder)) return {};
  const QString path = folder + QStringLiteral("/img_") +
                       QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return {};
  return path;
}

QCoro::Task<std::optional<QString>> search(QString name, QString host) {
  QNetworkAccessManager network;
  QUrl address(QStringLiteral("https://") + host + QStringLiteral("/images/search?q=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                   QStringLiteral("&adlt=off&form=HDRSC2&first=1"),
               QUrl::StrictMode);
  if (!address.isValid()) co_return std::nullopt;
  QNetworkRequest page(address);
  page.setRawHeader("user-agent",
                    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "Chrome/123.0.0.0 Safari/537.36");
  // The client asks for gzip and deflate itself and unpacks the answer.
  auto pageFetch = fetch(network, page);
  const Fetched result = co_await pageFetch;
  if (!result.ok || result.status != 200) co_return std::nullopt;

  const QStringList candidates = ImageFetcherService::candidatesOf(result.body, host);
  std::optional<QByteArray> picture;
  for (const QString& candidate : candidates) {
    if (candidate.startsWith(QStringLiteral("data:image"))) {
      const QByteArray base64 = candidate.mid(candidate.lastIndexOf(QLatin1Char(',')) + 1).toLatin1();
      auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) continue;
      picture = *decoded;
      break;
    }
    const QUrl url(candidate, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) ||
        url.host().isEmpty())
      continue;
    auto admitted = hostAdmitted(url.host());
    if (!co_await admitted) {
      qInfo().noquote() << "ImageFetcherService: skipped a picture address outside the public network:"
                        << url.host();
      continue;
    }
    QNetworkRequest request(url);
    request.setRawHeader("user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
    request.setRawHeader("Referer", (QStringLiteral("https://") + host + QStringLiteral("/")).toUtf8());
    auto download = fetch(network, request);
    const Fetched got = co_await download;
    if (!got.ok || got.status != 200 || got.body.isEmpty()) continue;
    auto check = QtConcurrent::run([bytes = got.body] { return isPicture(bytes); });
    if (!co_await check) continue;
    picture = got.body;
    break;
  }
  if (!picture || picture->isEmpty()) co_return std::nullopt;
  auto check = QtConcurrent::run([bytes = *picture] { return isPicture(bytes); });
  if (!co_await check) co_return std::nullopt;
  const QString saved = savePicture(*picture);
  if (saved.isEmpty()) co_return std::nullopt;
  co_return saved;
}

}  // namespace

bool ImageFetcherService::configured() { return !searchHost().isEmpty(); }

void ImageFetcherService::setLoopbackCandidatesAllowedForTesting(bool allowed) { loopbackAllowed = allowed; }

void ImageFetcherService::setTransferTimeoutForTesting(int ms) { transferTimeoutForTesting = ms; }

bool ImageFetcherService::isPublicAddress(const QHostAddress& address) {
  if (address.isNull() || address.isLoopback() || address.isMulticast() || address.isBroadcast() ||
      address.isLinkLocal())
    return false;
  bool v4 = false;
  const quint32 ip = address.toIPv4Address(&v4);  // IPv4-mapped IPv6 addresses too
  if (v4) {
    auto in = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) ||
             in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0A80000, 16) ||
             in(0xC6120000, 15) || in(0xE0000000, 3));
  }
  return !(address.isSiteLocal() || address.isUniqueLocalUnicast() || address == QHostAddress::AnyIPv6);
}

QStringList ImageFetcherService::candidatesOf(const QByteArray& page, const QString& host) {
  QStringList out;
  auto add = [&out](const QString& candidate) {
    if (!candidate.isEmpty() && !out.contains(candidate) && out.size() < kMaxCandidates)
      out.append(candidate);
  };
  // Malformed UTF-8 becomes replacement characters before the parse.
  const QByteArray text = QString::fromUtf8(page).toUtf8();
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(text.constData(), int(text.size()), nullptr, "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  if (!doc) return out;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  std::vector<xmlNode*> links;
  collect(root, "a", "iusc", links);
  for (xmlNode* a : links) {
    if (out.size() >= kMaxCandidates) break;
    QString m = attribute(a, "m").value_or(QString());
    if (m.isEmpty()) continue;
    m.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    const auto json = core::parseJsonOrDiscarded<nlohmann::json>(m.toStdString());
    if (!json.is_object() || !json.contains("murl")) continue;
    const nlohmann::json& murl = json["murl"];
    add(QString::fromStdString(murl.is_string() ? murl.get<std::string>() : murl.dump()));
  }
  if (!out.isEmpty()) return out;
  std::vector<xmlNode*> images;
  collect(root, "img", "mimg", images);
  for (xmlNode* img : images) {
    if (out.size() >= kMaxCandidates) break;
    QString src = attribute(img, "src").value_or(QString());
    if (src.isEmpty()) src = attribute(img, "data-src").value_or(QString());
    if (src.isEmpty() || src.contains(QStringLiteral("transparent.gif"))) continue;
    if (!src.startsWith(QStringLiteral("http"))) src = QStringLiteral("https://") + host + src;
    add(src);
  }
  return out;
}

QCoro::Task<std::optional<QString>> ImageFetcherService::fetchAndSaveImage(QString name) {
  if (name.trimmed().isEmpty()) co_return std::nullopt;
  const QString host = searchHost();
  if (host.isEmpty()) {
    qInfo().noquote() << "ImageFetcherService: no image search service is configured ("
                      << kImageSearchHostPref << " is not set); no picture for" << name.trimmed();
    co_return std::nullopt;
  }
  try {
    auto run = search(name, host);
    co_return co_await run;
  } catch (const std::exception& e) {
    qInfo().noquote() << "ImageFetcherService: the picture search failed:" << e.what();
  }
  co_return std::nullopt;
}

}  // namespace catalog
