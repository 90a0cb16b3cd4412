// The picture search without a search service: it answers none and the log
// says that no service is configured.

#include <app/catalog/image_fetcher.h>
#include <app/platform/preferences.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

class ImageFetcher : public test_support::DataTest {};

TEST_F(ImageFetcher, WithoutASearchHostItAnswersNoneAndSaysWhy) {
  platform::Preferences::remove(QString::fromLatin1(catalog::kImageSearchHostPref));
  test_support::LogCapture log;
  const auto found = test_support::runTask(catalog::ImageFetcherService::fetchAndSaveImage("Aisha"));
  EXPECT_FALSE(found);
  EXPECT_TRUE(log.contains("no image search service is configured")) << log.lines().join('\n').toStdString();
}

}  // namespace
