// The picture search against a fake search page on 127.0.0.1: the result
// page's links, the downloads, what is refused and what is saved.

#include <app/catalog/image_fetcher.h>
#include <app/platform/preferences.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

using catalog::ImageFetcherService;
using test_support::GatewayReply;

QByteArray png(int size = 4) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::GlobalColor::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// An "a.iusc" link whose m attribute holds `json`, escaped as the page does.
QByteArray link(const QByteArray& json) {
  QByteArray m = json;
  m.replace("\"", "&quot;");
  return "<a class=\"iusc big\" m=\"" + m + "\">x</a>";
}

class ImageFetch : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    gateway_ = std::make_unique<test_support::FakeGateway>();
    host_ = QStringLiteral("127.0.0.1:%1").arg(gateway_->port());
    platform::Preferences::setString(catalog::kImageSearchHostPref, host_);
    ImageFetcherService::setLoopbackCandidatesAllowedForTesting(true);
  }
  void TearDown() override {
    ImageFetcherService::setLoopbackCandidatesAllowedForTesting(false);
    gateway_.reset();
    DataTest::TearDown();
  }
  void page(const QByteArray& body, int status = 200) {
    gateway_->on(
        "GET", "/images/search",
        GatewayReply::raw("<html><body>" + body + "</body></html>", status, "text/html; charset=utf-8"));
  }
  QByteArray url(const char* path) { return gateway_->url(QString::fromLatin1(path)).toString().toUtf8(); }
  std::optional<QString> fetch(const QString& name) {
    return test_support::runTask(ImageFetcherService::fetchAndSaveImage(name));
  }
  std::unique_ptr<test_support::FakeGateway> gateway_;
  QString host_;
};

TEST_F(ImageFetch, ABlankNameAsksNothing) {
  page(link("{\"murl\":\"" + url("/a.png") + "\"}"));
  EXPECT_FALSE(fetch("   "));
  EXPECT_TRUE(gateway_->requests().empty());
}

TEST_F(ImageFetch, TheSearchAsksForTheNameAndAnErrorPageFindsNothing) {
  page("", 403);
  EXPECT_FALSE(fetch("Mango Juice"));
  const auto asked = gateway_->requestsTo("/images/search");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query.queryItemValue("q", QUrl::FullyDecoded), "Mango Juice");
  EXPECT_EQ(asked[0].query.queryItemValue("form"), "HDRSC2");
  EXPECT_TRUE(asked[0].header("user-agent").startsWith("Mozilla/5.0"));
}

TEST_F(ImageFetch, ALinkWithoutMurlIsSkippedAndThePictureIsSavedByMilliseconds) {
  page(link("{\"turl\":\"" + url("/thumb.png") + "\"}") + link("{\"murl\":\"" + url("/big.png") + "\"}"));
  gateway_->on("GET", "/thumb.png", GatewayReply::raw(png(), 200, "image/png"));
  gateway_->on("GET", "/big.png", GatewayReply::raw(png(8), 200, "image/png"));
  const auto saved = fetch("Mango");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(gateway_->requestsTo("/thumb.png").empty());
  EXPECT_EQ(gateway_->requestsTo("/big.png").size(), 1u);
  EXPECT_EQ(gateway_->requestsTo("/big.png")[0].header("referer"), "https://" + host_.toUtf8() + "/");
  const QFileInfo file(*saved);
  EXPECT_EQ(QDir::cleanPath(file.absolutePath()), QDir::cleanPath(data().path("images")));
  EXPECT_TRUE(QRegularExpression("^img_\\d{13}\\.jpg$").match(file.fileName()).hasMatch())
      << file.fileName().toStdString();
  EXPECT_EQ(QImage(*saved).width(), 8) << "a PNG is stored as received under .jpg";
}

TEST_F(ImageFetch, RelativePictureSourcesAreCompletedWithTheHost) {
  page("<img class=\"mimg\" src=\"/transparent.gif\"><img class=\"mimg\" data-src=\"/th/1.png\">");
  gateway_->on("GET", "/th/1.png", GatewayReply::raw(png(), 200, "image/png"));
  EXPECT_EQ(ImageFetcherService::candidatesOf("<img class=\"mimg\" data-src=\"/th/1.png\">", host_),
            QStringList{"https://" + host_ + "/th/1.png"});
  EXPECT_TRUE(fetch("Mango"));
  EXPECT_EQ(gateway_->requestsTo("/th/1.png").size(), 1u);
}

TEST_F(ImageFetch, AnEmptyOrNonPictureBodyMovesOnAndNothingElseIsSaved) {
  page(link("{\"murl\":\"" + url("/empty.png") + "\"}") + link("{\"murl\":\"" + url("/page.png") + "\"}"));
  gateway_->on("GET", "/empty.png", GatewayReply::raw("", 200, "image/png"));
  gateway_->on("GET", "/page.png", GatewayReply::raw("<html>no picture</html>", 200, "image/png"));
  EXPECT_FALSE(fetch("Mango"));
  EXPECT_EQ(gateway_->requestsTo("/page.png").size(), 1u);
  EXPECT_TRUE(QDir(data().path("images")).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageFetch, CandidatesOutsideThePublicNetworkOrTheWebAreRefused) {
  page(link("{\"murl\":\"https://10.0.0.5/a.jpg\"}") + link("{\"murl\":\"file:///etc/passwd\"}") +
       link("{\"murl\":\"ftp://example.com/a.jpg\"}"));
  EXPECT_FALSE(fetch("Mango"));
  ImageFetcherService::setLoopbackCandidatesAllowedForTesting(false);
  page(link("{\"murl\":\"" + url("/big.png") + "\"}"));
  gateway_->on("GET", "/big.png", GatewayReply::raw(png(), 200, "image/png"));
  EXPECT_FALSE(fetch("Mango")) << "loopback is refused outside tests";
  EXPECT_TRUE(gateway_->requestsTo("/big.png").empty());

  struct AddressCase {
    const char* address;
    bool isPublic;
  } cases[] = {{"93.184.216.34", true},  {"10.0.0.5", false},  {"172.16.3.1", false},
               {"192.168.1.9", false},   {"127.0.0.1", false}, {"169.254.1.1", false},
               {"100.64.0.1", false},    {"0.0.0.0", false},   {"::1", false},
               {"fd00::1", false},       {"fe80::1", false},   {"::ffff:10.0.0.5", false},
               {"2606:4700::1111", true}};
  for (const auto& c : cases)
    EXPECT_EQ(ImageFetcherService::isPublicAddress(QHostAddress(QString::fromLatin1(c.address))), c.isPublic)
        << c.address;
}

TEST_F(ImageFetch, ADataPictureEndsTheSearch) {
  page(link("{\"murl\":\"data:image/png;base64," + png().toBase64() + "\"}") +
       link("{\"murl\":\"" + url("/big.png") + "\"}"));
  EXPECT_TRUE(fetch("Mango"));
  EXPECT_TRUE(gateway_->requestsTo("/big.png").empty());
  page(link("{\"murl\":\"data:image/png;base64,\"}") + link("{\"murl\":\"" + url("/big.png") + "\"}"));
  gateway_->on("GET", "/big.png", GatewayReply::raw(png(), 200, "image/png"));
  EXPECT_FALSE(fetch("Mango")) << "a data picture of nothing ends the search with none";
  EXPECT_TRUE(gateway_->requestsTo("/big.png").empty());
}

TEST_F(ImageFetch, APictureOverTheSizeCapIsNotSaved) {
  page(link("{\"murl\":\"" + url("/huge.png") + "\"}"));
  gateway_->on("GET", "/huge.png",
               GatewayReply::raw(QByteArray(ImageFetcherService::kMaxBytes + 1, 'x'), 200, "image/png"));
  EXPECT_FALSE(fetch("Mango"));
}

TEST_F(ImageFetch, APeerThatTricklesIsCutAtTheWholeTransferLimit) {
  ImageFetcherService::setTransferTimeoutForTesting(300);
  auto restore = qScopeGuard([] { ImageFetcherService::setTransferTimeoutForTesting(0); });
  page(link("{\"murl\":\"" + url("/slow.png") + "\"}"));
  GatewayReply slow = GatewayReply::raw(png(16), 200, "image/png");
  slow.trickleMs = 30;  // never silent for the limit, done only after seconds
  ASSERT_GT(slow.body.size() * slow.trickleMs, 1500);
  gateway_->on("GET", "/slow.png", slow);
  EXPECT_FALSE(fetch("Mango")) << "cut before the picture was whole";
  EXPECT_EQ(gateway_->requestsTo("/slow.png").size(), 1u);
}

TEST_F(ImageFetch, AtMostFifteenCandidatesEachOnce) {
  QByteArray body;
  for (int i = 0; i < 20; ++i)
    body += link("{\"murl\":\"https://e.test/" + QByteArray::number(i % 17) + "\"}");
  QStringList found = ImageFetcherService::candidatesOf("<html>" + body + "</html>", host_);
  ASSERT_EQ(found.size(), 15);
  EXPECT_EQ(found.front(), "https://e.test/0");
  EXPECT_EQ(found.removeDuplicates(), 0);
}

}  // namespace
