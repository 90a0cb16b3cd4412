#pragma once
// The product categories' screens: the list of category tiles with its "+"
// button, and the creation and editing forms (picture row, name with the
// picture search, the main button; the editing form's delete in its bar).
// The rules are the catalogue's (app/catalog/category_record.h); the work
// runs off the UI thread and every result is dropped when its screen has
// gone meanwhile.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace ui {
class CustomTextFromField;
class UploadButton;
class Text;
}  // namespace ui

namespace catalog_pages {

class ProductCategoriesPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit ProductCategoriesPage(QWidget* parent = nullptr);
  QCoro::Task<> reload();
  QCoro::Task<> openAddCategory();
  QCoro::Task<> openCategory(QString id);
  QWidget* addButton() const { return add_; }
  // The tiles' names in the order shown.
  QStringList shownNames() const;

 Q_SIGNALS:
  void loaded();

 private:
  void showCategories(const store::RecordList& categories);
  void showMessage(const QString& text);

  QWidget* add_ = nullptr;
  QStringList names_;
};

// The creation and editing forms' shared layout.
class CategoryFormPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  ui::CustomTextFromField* nameField() const { return name_; }
  ui::UploadButton* uploadRow() const { return upload_; }
  QToolButton* searchButton() const { return search_; }
  const std::optional<QString>& picture() const { return picture_; }
  void setPicture(std::optional<QString> path);
  bool fetching() const { return fetching_; }
  bool saving() const { return saving_; }

  QCoro::Task<> choosePictureSource();
  QCoro::Task<> fetchImageInBackground();
  // The main button; a second press while a save runs is ignored.
  QCoro::Task<> save();

 Q_SIGNALS:
  // A save, a deletion or a picture step has ended.
  void attemptFinished(bool done);

 protected:
  CategoryFormPage(const QString& title, const QString& button, QWidget* parent);
  virtual QCoro::Task<> runSave() = 0;
  // A refusal or failure is drawn as one whatever the language's words.
  void tell(const QString& message, std::optional<bool> error = std::nullopt);
  void close();

  std::optional<QString> picture_;
  bool fetching_ = false;
  bool saving_ = false;
  ui::UploadButton* upload_ = nullptr;
  ui::CustomTextFromField* name_ = nullptr;
  QToolButton* search_ = nullptr;
};

class AddProductCategoryPage : public CategoryFormPage {
  Q_OBJECT
 public:
  // `account`: the product screen's account record; the form behaves the
  // same without one.
  explicit AddProductCategoryPage(std::optional<store::Record> account = std::nullopt,
                                  QWidget* parent = nullptr);

 protected:
  QCoro::Task<> runSave() override;
};

class EditProductCategoryPage : public CategoryFormPage {
  Q_OBJECT
 public:
  explicit EditProductCategoryPage(QString categoryId, QWidget* parent = nullptr);
  QCoro::Task<> loadData();
  // The dialog "Delete" / "Are you sure?", then the guarded, awaited
  // deletion.
  QCoro::Task<> askDelete();
  QCoro::Task<> deleteConfirmed();
  const std::optional<store::Record>& productCategory() const { return loaded_; }
  QToolButton* deleteButton() const { return delete_; }

 Q_SIGNALS:
  void loadFinished();

 protected:
  QCoro::Task<> runSave() override;

 private:
  QString id_;
  std::optional<store::Record> loaded_;
  QToolButton* delete_ = nullptr;
};

}  // namespace catalog_pages
