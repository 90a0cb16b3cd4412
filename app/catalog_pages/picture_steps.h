#pragma once
// The two ways a catalogue form gets its picture, shared by the category
// and the product forms: the upload sheet and the web search.

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace catalog_pages {

// The sheet "+ Upload Picture" (photo library or camera), dismissible;
// `chosen` receives the saved copy. Completes when the sheet has closed.
QCoro::Task<> askFormPicture(QWidget* page, std::function<void(const QString&)> chosen);

// Searches the web for a picture of `term` and saves it. Tells the outcome
// on `page` while it lives (the error, nothing found, or found and applied)
// and gives the saved file; raises nothing.
QCoro::Task<std::optional<QString>> searchFormPicture(QPointer<QWidget> page, QString term);

}  // namespace catalog_pages
