/*
 * Factory functions for dialog controls. Each new widget is parented to the given widget, which
 * owns it, and gets the name passed in as its objectName; required captions go through
 * MarkRequired. PlaceLabelled stacks a caption over its control in one grid cell and makes the
 * caption its buddy, so the caption's mnemonic focuses the control.
 */
#include "app/dialogs/dialog_controls.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QVBoxLayout>
#include <string>

#include "app/window_style.h"
#include "platform/data/text_values.h"

namespace app {

QLabel* RequiredFieldsNote(QWidget& parent) {
  auto* note = new QLabel("Required Fields Are In Red", &parent);
  note->setObjectName("RequiredLabel");
  QFont bold = note->font();
  bold.setBold(true);
  note->setFont(bold);
  MarkRequired(*note);
  return note;
}

QLabel* FieldCaption(const char* text, bool required, QWidget& parent) {
  auto* caption = new QLabel(QString::fromUtf8(text), &parent);
  if (required) MarkRequired(*caption);
  return caption;
}

QLineEdit* NamedEdit(const char* name, QWidget& parent) {
  auto* edit = new QLineEdit(&parent);
  edit->setObjectName(name);
  return edit;
}

QComboBox* NamedList(const char* name, QWidget& parent, std::initializer_list<const char*> items) {
  auto* list = new QComboBox(&parent);
  list->setObjectName(name);
  list->setEditable(false);
  for (const char* item : items) list->addItem(QString::fromUtf8(item));
  return list;
}

QPushButton* NamedButton(const char* name, const char* caption, QWidget& parent) {
  auto* button = new QPushButton(caption, &parent);
  button->setObjectName(name);
  // Not auto-default, so a button that takes the focus does not become the one that Enter presses.
  button->setAutoDefault(false);
  button->setMinimumSize(90, 28);
  return button;
}

void PlaceLabelled(QGridLayout& grid, int row, int column, QWidget* control, QLabel* caption) {
  auto* cell = new QVBoxLayout();
  cell->setSpacing(1);
  caption->setBuddy(control);
  cell->addWidget(caption);
  cell->addWidget(control);
  grid.addLayout(cell, row, column);
}

// Trims through data::TrimText, working on the std::string form of the text.
std::string TrimmedText(const QLineEdit& edit) {
  const std::string text = edit.text().toStdString();
  return std::string(data::TrimText(text));
}

}  // namespace app
