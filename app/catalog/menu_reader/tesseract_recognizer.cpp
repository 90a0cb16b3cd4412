// The menu scanner's text engine, built as its own module so that Tesseract
// is loaded only when a menu is scanned (see app/catalog/text_recognizer.h).

#include <app/catalog/text_recognizer.h>
#include <app/platform/modules.h>

#include <QImage>
#include <QStringList>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace {

class TesseractRecognizer : public catalog::TextRecognizer {
 public:
  bool init() {
    if (engine_.Init(nullptr, "eng+ara") != 0) return false;
    engine_.SetVariable("preserve_interword_spaces", "1");
    engine_.SetVariable("user_defined_dpi", "300");
    return true;
  }
  ~TesseractRecognizer() override { engine_.End(); }

  QString linesOf(const QImage& picture) override {
    holdToOneThread();
    engine_.SetImage(picture.constBits(), picture.width(), picture.height(), 3, int(picture.bytesPerLine()));
    engine_.SetSourceResolution(300);
    QString out;
    if (engine_.Recognize(nullptr) == 0) out = linesOfWords();
    engine_.Clear();
    return out;
  }

 private:
  // Tesseract asks OpenMP for teams of its own size (num_threads clauses),
  // which the thread count setting does not bound; on a busy till those
  // threads spin against each other and a page takes many seconds. With no
  // active level allowed every parallel region runs on the calling thread
  // alone, as OMP_THREAD_LIMIT=1 would, which the process cannot rely on
  // setting once OpenMP may have started.
  static void holdToOneThread() {
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
  }

  // The recognised lines, each followed by a line break: the words of a line
  // in reading order with one blank between them. The engine's own text
  // keeps the blank before each word as it stands left to right, which in a
  // right-to-left line puts it on the wrong side and joins the words.
  QString linesOfWords() {
    std::unique_ptr<tesseract::ResultIterator> it(engine_.GetIterator());
    QString out;
    if (!it) return out;
    QStringList words;
    constexpr auto word = tesseract::RIL_WORD;
    do {
      if (it->Empty(word)) continue;
      const std::unique_ptr<char[]> text(it->GetUTF8Text(word));
      const QString w = text ? QString::fromUtf8(text.get()).trimmed() : QString();
      if (!w.isEmpty()) words << w;
      if (it->IsAtFinalElement(tesseract::RIL_TEXTLINE, word) && !words.isEmpty()) {
        out += words.join(u' ') + u'\n';
        words.clear();
      }
    } while (it->Next(word));
    if (!words.isEmpty()) out += words.join(u' ') + u'\n';
    return out;
  }

  tesseract::TessBaseAPI engine_;
};

}  // namespace

ORBAY_MODULE_EXPORT catalog::TextRecognizer* orbay_menu_reader_create() {
  auto recognizer = std::make_unique<TesseractRecognizer>();
  if (!recognizer->init()) return nullptr;
  return recognizer.release();
}
