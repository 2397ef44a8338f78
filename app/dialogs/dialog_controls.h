#pragma once
// The controls the master-data dialogs build their layouts from: every control carries its
// control name as its objectName, by which the handlers and the tests find it, and a caption of
// a required field is maroon.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <initializer_list>

class QGridLayout;

namespace app {

// The bold maroon note "Required Fields Are In Red" (RequiredLabel).
QLabel* RequiredFieldsNote(QWidget& parent);
// A caption, maroon when the field is required.
QLabel* FieldCaption(const char* text, bool required, QWidget& parent);
QLineEdit* NamedEdit(const char* name, QWidget& parent);
// A drop-down list that takes no typed text, with its first items.
QComboBox* NamedList(const char* name, QWidget& parent, std::initializer_list<const char*> items = {});
QPushButton* NamedButton(const char* name, const char* caption, QWidget& parent);
// A control with its caption above it, at a cell of the grid.
void PlaceLabelled(QGridLayout& grid, int row, int column, QWidget* control, QLabel* caption);

// The text of an edit, without blanks at either end.
std::string TrimmedText(const QLineEdit& edit);

}  // namespace app
