/*
 * Runs the two picture sources as coroutines: one awaits the upload sheet, which hands the file to
 * a callback, the other awaits a web fetch and returns the file. Neither touches a form's fields,
 * so the caller applies the result. The search turns a thrown std::exception into a toast text,
 * and its caller needs no try block for it.
 */
#include <app/catalog_pages/picture_steps.h>

#include <app/catalog/image_fetcher.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui/picture_choice.h>

#include <exception>

namespace catalog_pages {

QCoro::Task<> askFormPicture(QWidget* page, std::function<void(const QString&)> chosen) {
  auto asking = ui::askForPicture(page,
                                     {.title = QStringLiteral("+ Upload Picture"),
                                      .photoLibrary = QStringLiteral("Photo Library"),
                                      .camera = QStringLiteral("Camera"),
                                      .dismissible = true},
                                     std::move(chosen));
  co_await asking;
}

QCoro::Task<std::optional<QString>> searchFormPicture(QPointer<QWidget> page, QString term) {
  std::optional<QString> found;
  QString error;
  try {
    auto fetch = catalog::ImageFetcherService::fetchAndSaveImage(term);
    found = co_await fetch;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // The page may have been closed during the fetch; the result is still returned, but there is
  // nowhere to show a toast.
  if (!page) co_return found;
  if (!error.isEmpty())
    ui::Toast::show(page,
                    ui::translate(QStringLiteral("image_search_error"), {{QStringLiteral("error"), error}}));
  else if (!found)
    ui::Toast::show(page, ui::translate(QStringLiteral("No matching image found. Try a different name.")));
  else
    ui::Toast::show(page, ui::translate(QStringLiteral("Image found and applied successfully!")));
  co_return found;
}

}  // namespace catalog_pages
