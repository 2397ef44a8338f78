#pragma once
// TVesselForm: the base of the six forms beside the main window. Each is created once at start-up,
// hidden, and shown modally from the main window. Before the first show the main window hands each
// the name under which the vessel database is found ("ShipData") and the database component.

#include <QtWidgets/QDialog>
#include <string>

namespace qvx {
class TQVXDatabase;
}

namespace app {

class TVesselForm : public QDialog {
 public:
  // name: the form's name (its objectName); caption: its window title.
  TVesselForm(const char* name, const char* caption, QWidget* parent = nullptr);

  virtual void SetDatabaseName(const std::string& name) { database_name_ = name; }
  const std::string& DatabaseName() const { return database_name_; }
  // The database component is borrowed: the main window owns it.
  virtual void SetDatabase(qvx::TQVXDatabase* database) { database_ = database; }
  qvx::TQVXDatabase* Database() const { return database_; }

 private:
  std::string database_name_;
  qvx::TQVXDatabase* database_ = nullptr;
};

}  // namespace app
