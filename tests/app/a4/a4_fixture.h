#pragma once
// What the A4 invoice tests share: a saved invoice of either design, and
// the poppler tools that read it back as an outsider would (page size,
// text, word positions, pictures of the pages).

#include <app/a4/a4_sales_invoice.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/a4/a4_sales_invoice3.h>
#include <app/store/record.h>
#include <tests/support/source_tree.h>

#include <host/plugins/pdf_render.h>
#include <tests/support/outside_tool.h>
#include <tests/support/run_task.h>

#include <engine/plugin_registry.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace a4_test {

using store::Record;

inline QString poppler(const QString& tool, const QStringList& args) {
  const test_support::ToolRun run = test_support::runTool(tool, args);
  return run.ok() ? run.text() : QString();
}

// A PDF written to a scratch folder for the tools.
class PdfFile {
 public:
  explicit PdfFile(const QByteArray& pdf) : path_(dir_.filePath("invoice.pdf")) {
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.write(pdf);
  }
  QString path() const { return path_; }
  QString info() const { return poppler("pdfinfo", {path_}); }
  int pages() const {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }
  // The text of one page (1-based), or of all, in reading layout.
  QString text(int page = 0) const {
    QStringList args{"-layout"};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return poppler("pdftotext", args << path_ << "-");
  }
  // One page as a picture at `dpi`.
  QImage picture(int page, int dpi) const {
    const QString stem = dir_.filePath(QStringLiteral("page%1_%2").arg(page).arg(dpi));
    poppler("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-singlefile", path_, stem});
    return QImage(stem + ".png");
  }
  // The page written as a PNG into the screenshots folder, for people to look at.
  void keepPicture(int page, const QString& name) const {
    const QString folder = (test_support::testOutputDir() + QStringLiteral("/screenshots"));
    QDir().mkpath(folder);
    picture(page, 110).save(folder + "/" + name + ".png");
  }
  struct Word {
    int page = 0;
    QRectF box;  // points
    QString text;
  };
  // Read once: the file does not change, and a test asks for its words
  // again for every row it checks.
  std::vector<Word> words() const {
    if (!words_) words_ = readWords();
    return *words_;
  }
  std::vector<Word> wordsOf(const QString& text) const {
    std::vector<Word> found;
    for (const Word& w : words())
      if (w.text == text) found.push_back(w);
    return found;
  }

 private:
  std::vector<Word> readWords() const {
    const QString html = poppler("pdftotext", {"-bbox", path_, "-"});
    std::vector<Word> out;
    int page = 0;
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = token.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      if (m.captured(0) == QLatin1String("<page ")) {
        ++page;
        continue;
      }
      out.push_back({page,
                     QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                     m.captured(5).replace("&amp;", "&")});
    }
    return out;
  }

  QTemporaryDir dir_;
  QString path_;
  mutable std::optional<std::vector<Word>> words_;
};

inline a4::A4Document invoice2(const Record& account, const Record& order) {
  return test_support::runTask(a4::A4SalesInvoice2::makeDocument(account, order));
}
inline a4::A4Document invoice1(const Record& account, const Record& order, bool isArabic = false) {
  return test_support::runTask(a4::A4SalesInvoice::makeDocument(account, isArabic, order));
}
inline a4::A4Document invoice3(const Record& account, const Record& order) {
  return test_support::runTask(a4::A4SalesInvoice3::makeDocument(account, order));
}
inline a4::A4Document invoice5(const Record& account, const Record& order) {
  return test_support::runTask(a4::A4SalesInvoice5::makeDocument(account, order));
}
inline a4::A4Document invoice4(const Record& account, const Record& order) {
  return test_support::runTask(a4::A4SalesInvoice4::makeDocument(account, order));
}

inline Record line(const char* name, double price, double quantity, double tax = 0,
                   const char* taxType = "") {
  return Record{{"name", name}, {"price", price}, {"quantity", quantity}, {"tax", tax}, {"taxType", taxType}};
}

// An order of `cart` with an id and a time, and any other keys of `extra`.
inline Record orderWith(Record cart, Record extra = Record::object(), const char* id = "INV-1") {
  Record o{{"id", id}, {"timestamp", 1'700'000'000'000'000LL}, {"cart", std::move(cart)}};
  for (const auto& [k, v] : extra.items()) o[k] = v;
  return o;
}

inline Record shop() {
  return Record{{"name", "Shop"},           {"taxNo", "300000000000003"}, {"currencySymbol", ""},
                {"address", "King Road 1"}, {"phone", "0111111111"},      {"email", "shop@example.com"}};
}

// The "pdf_render" plug-in of the program, for the scope.
class PdfRenderScope {
 public:
  PdfRenderScope() {
    engine::plugins().unregisterPlugin("pdf_render");
    engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  }
  ~PdfRenderScope() { engine::plugins().unregisterPlugin("pdf_render"); }
};

}  // namespace a4_test
