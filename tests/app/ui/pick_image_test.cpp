// Choosing a picture for a record: the file dialog's answer is shrunk to at
// most 300 x 300, re-encoded in its own format and kept in the images folder
// under a random name with the chosen file's extension; no picture, no copy.

#include <app/ui/pick_image.h>
#include <tests/support/fake_file_selector.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct PickCase {
  const char* name;
  const char* fileName;  // as the user's file is named
  const char* encoding;  // how it is written: "png", "jpeg", or plain text
  QSize size;
  const char* extension;   // of the kept copy
  const char* keptFormat;  // as QImageReader names the copy's content
  QSize keptSize;
};

class PickImage : public test_support::DataTest {
 protected:
  QString userFile(const PickCase& c) {
    const QString path = source_.filePath(QString::fromUtf8(c.fileName));
    if (QByteArray(c.encoding) == "text") {
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("not a picture at all\n");
    } else {
      QImage picture(c.size, QImage::Format_RGB32);
      picture.fill(QColor::fromRgb(0x30, 0xA8, 0xCF).rgb());
      EXPECT_TRUE(picture.save(path, c.encoding));
    }
    return path;
  }
  QStringList kept() { return QDir(data().path("images")).entryList(QDir::Files); }

  test_support::FakeFileSelectorScope selector_;
  QTemporaryDir source_;
};

TEST_F(PickImage, KeepsASmallCopyInTheImagesFolder) {
  const PickCase cases[] = {
      {"wide PNG", "Shop Logo.png", "png", {800, 400}, "png", "png", {300, 150}},
      {"tall JPEG, extension in capitals", "photo.JPG", "jpeg", {600, 1200}, "JPG", "jpeg", {150, 300}},
      {"small picture without an extension", "picture", "png", {40, 20}, "jpg", "png", {40, 20}},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    selector_->answer = userFile(c);
    const std::optional<QString> path = test_support::runTask(ui::pickImage());
    ASSERT_TRUE(path);
    const QFileInfo file(*path);
    EXPECT_EQ(QDir::cleanPath(file.absolutePath()), QDir::cleanPath(data().path("images")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9]{32}\\.") + QString::fromUtf8(c.extension) + "$")
            .match(file.fileName())
            .hasMatch())
        << file.fileName().toStdString();
    QImageReader copy(*path);
    EXPECT_EQ(copy.format(), QByteArray(c.keptFormat));
    EXPECT_EQ(copy.size(), c.keptSize);
  }
  ASSERT_EQ(selector_->opened.size(), 3u);
  ASSERT_EQ(selector_->opened[0].filters.size(), 1u);
  EXPECT_TRUE(selector_->opened[0].filters[0].contains("*.png")) << "the dialog offers pictures";
  EXPECT_EQ(kept().size(), 3);
}

TEST_F(PickImage, AFileThatIsNoPictureGivesNothingAndTheLogLine) {
  selector_->answer = userFile({"text", "notes.png", "text", {}, "", "", {}});
  test_support::LogCapture log;
  EXPECT_FALSE(test_support::runTask(ui::pickImage()));
  EXPECT_EQ(log.startingWith("Error picking image: ").size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(kept().isEmpty());
}

TEST_F(PickImage, NothingChosenGivesNothing) {
  selector_->answer = std::nullopt;
  test_support::LogCapture log;
  EXPECT_FALSE(test_support::runTask(ui::pickImage()));
  EXPECT_TRUE(log.startingWith("Error picking image: ").isEmpty());
  EXPECT_TRUE(kept().isEmpty());
}

}  // namespace
