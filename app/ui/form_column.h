#pragma once
// The column every form is laid out in: centred in its place and at most
// ui::metrics::formColumn wide, each label above its field (a gap of 8), a
// hint or an error line under a field, a gap of 20 between groups, headings,
// paragraphs and dividers in between. Everything is laid out in the reading
// direction: right to left languages mirror the column on their own.
//
//   auto* form = new ui::FormColumn;
//   form->addHeading("Security");
//   pin_ = form->addTextField("PIN", "Enter PIN", /*obscure=*/true);
//   form->addField("Currency Symbol", currencyList_)->setHint("Shown on receipts");
//   form->addDivider();
//   form->addRow("Taxation", toggle_);
//
// A page gets one from ui::PageScaffold::form(); a part of a form that is
// shown or hidden as a whole (one step of two) is a FormColumn of its own
// added with addWidget().

#include <app/ui/theme.h>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace ui {

class CustomTextFromField;
class Text;

// One labelled field of a form: the label above the field, and under it
// the hint (grey) or, while there is one, the error (red). The group keeps
// the gap to the next one below itself, so hiding it leaves no hole.
class FormField : public QWidget {
  Q_OBJECT
 public:
  FormField(const QString& label, QWidget* field, QWidget* parent = nullptr);

  Text* label() const { return label_; }
  QWidget* field() const { return field_; }
  Text* hintLine() const { return hint_; }
  Text* errorLine() const { return error_; }

  // A text key or English text; empty: no line.
  void setHint(const QString& hint);
  // Shown in place of the hint until it is set empty again.
  void setError(const QString& error);
  bool hasError() const;

 private:
  void showLines();

  Text* label_;
  QWidget* field_;
  Text* hint_;
  Text* error_;
};

class FormColumn : public QWidget {
  Q_OBJECT
 public:
  explicit FormColumn(QWidget* parent = nullptr, int maxWidth = metrics::formColumn);

  // A heading in the title style; the next piece follows closely.
  Text* addHeading(const QString& text);
  // A paragraph of body text that wraps, then the gap of a group.
  Text* addParagraph(const QString& text);
  // `field` under its label (the group owns the field).
  FormField* addField(const QString& label, QWidget* field);
  // The form's text field under its label, the hint inside it.
  CustomTextFromField* addTextField(const QString& label, const QString& hint, bool obscure = false);
  // A label at the start and `control` at the end of one line (a switch).
  Text* addRow(const QString& label, QWidget* control);
  // A thin rule between groups.
  QWidget* addDivider();
  // Any other piece: as wide as the column, or as `alignment` says
  // (Qt::AlignHCenter for a picture).
  void addWidget(QWidget* widget, Qt::Alignment alignment = {});
  void addSpacing(int size);
  void addStretch(int stretch = 1);

  // The column's own layout, for what the pieces above do not cover.
  QVBoxLayout* columnLayout() const { return column_; }

  static constexpr int kLabelGap = space::s;
  static constexpr int kGroupGap = space::xl;

 private:
  QWidget* inner_;
  QVBoxLayout* column_;
};

}  // namespace ui
