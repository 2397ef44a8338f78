/*
 * Implements TPrompts with Qt dialogs, each parented to the active window and run with exec.
 * Message boxes and the exception display are QMessageBoxes whose pressed button is translated
 * into the program's modal results. The file dialogs turn the bar-separated filter into a Qt name
 * filter. Modal runs need a QDialog. The print preview lets a TPrintableReport set up and paint
 * its own pages and scales any other widget to the page width.
 */
#include "app/qt_prompts.h"

#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/print_report.h"

namespace app {
namespace {

QString ToQt(const std::string& text) {
  return QString::fromStdString(text);
}

// Always returns at least one part: "" gives {""}, "a|" gives {"a", ""}, and "QVX (*.qvx)|*.qvx"
// gives {"QVX (*.qvx)", "*.qvx"}.
std::vector<std::string> SplitAtBars(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

std::optional<std::string> RunFileDialog(const TFileDialogRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setAcceptMode(mode);
  // A save dialog accepts a new name, while an open dialog accepts only a file that exists.
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(ToQt(QtFileFilter(request.Filter)));
  std::string suffix = request.DefaultExtension;
  // ".qvx" and "qvx" both give the suffix qvx.
  if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
  dialog.setDefaultSuffix(ToQt(suffix));
  if (!request.InitialFolder.empty()) dialog.setDirectory(ToQt(request.InitialFolder));
  if (!request.FileName.empty()) dialog.selectFile(ToQt(request.FileName));
  if (!request.AskBeforeReplace) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A cancelled dialog, or one that selected nothing, yields nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// Reads the parts in description and pattern pairs. A trailing description without a pattern is
// kept alone. "(pattern)" is appended only when the description does not already end with it, so
// "Workbooks|*.xls|All files|*" becomes "Workbooks (*.xls);;All files (*)".
std::string QtFileFilter(const std::string& filter) {
  std::vector<std::string> parts = SplitAtBars(filter);
  std::string result;
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string description = parts[i];
    std::string pattern = i + 1 < parts.size() ? parts[i + 1] : std::string();
    std::string entry = description;
    std::string bracketed = "(" + pattern + ")";
    bool names_pattern =
        description.size() >= bracketed.size() &&
        description.compare(description.size() - bracketed.size(), bracketed.size(), bracketed) == 0;
    if (!pattern.empty() && !names_pattern) entry += " " + bracketed;
    if (!result.empty()) result += ";;";
    result += entry;
  }
  return result;
}

int TQtPrompts::MessageBox(const std::string& text, const std::optional<std::string>& caption,
                           TMessageButtons buttons) {
  // OK-only boxes have no icon, while OK/Cancel and Yes/No boxes get the question icon.
  return RunMessageBox(buttons == TMessageButtons::Ok ? QMessageBox::NoIcon : QMessageBox::Question, text,
                       caption, buttons);
}

int TQtPrompts::InformationBox(const std::string& text, const std::optional<std::string>& caption,
                               TMessageButtons buttons) {
  return RunMessageBox(QMessageBox::Information, text, caption, buttons);
}

int TQtPrompts::RunMessageBox(int icon, const std::string& text, const std::optional<std::string>& caption,
                              TMessageButtons buttons) {
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  if (buttons == TMessageButtons::OkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == TMessageButtons::YesNo) shown = QMessageBox::Yes | QMessageBox::No;
  // A missing caption falls back to the application title.
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), ToQt(caption.value_or(application_title_)),
                  ToQt(text), shown, QApplication::activeWindow());
  // exec returns the standard button that was pressed. Cancel, Escape and the close button fall to
  // the default case, so closing an OK-only box also gives mrCancel.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    default:
      // Closing the box counts as its negative answer.
      return buttons == TMessageButtons::YesNo ? mrNo : mrCancel;
  }
}

// Always the critical icon, the application title and a single OK button, whatever the active
// window.
void TQtPrompts::ShowException(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, ToQt(application_title_), ToQt(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

std::optional<std::string> TQtPrompts::SaveFileName(const TFileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<std::string> TQtPrompts::OpenFileName(const TFileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptOpen);
}

int TQtPrompts::ShowModal(QWidget& form) {
  // Only a QDialog can run modally here, so any other widget throws instead of being shown.
  auto* dialog = dynamic_cast<QDialog*>(&form);
  if (dialog == nullptr) throw std::logic_error("Only a dialog form can be shown modally");
  // Accepted is 1, the same as mrOk. A value a form passes to done, such as mrYes, comes back
  // unchanged.
  int result = dialog->exec();
  // A dialog closed by its window frame was cancelled.
  return result == QDialog::Rejected ? mrCancel : result;
}

void TQtPrompts::PrintPreview(QWidget& report) {
  QPrinter printer(QPrinter::HighResolution);
  // Letter is set first so that a printable report's SetUpPage can replace it.
  printer.setPageSize(QPageSize(QPageSize::Letter));
  const auto* printable = dynamic_cast<const TPrintableReport*>(&report);
  if (printable != nullptr) printable->SetUpPage(printer);
  QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&report, printable](QPrinter* target) {
                     if (printable != nullptr) {
                       printable->PaintPages(*target);
                       return;
                     }
                     QPainter painter(target);
                     QRectF page = target->pageRect(QPrinter::DevicePixel);
                     // Scales the widget so its width fills the page width. max(1, …) keeps a
                     // zero-width widget from dividing by zero; with a page 8000 device pixels
                     // wide and a widget 800 pixels wide, the scale is 10.
                     double scale = page.width() / std::max(1, report.width());
                     painter.scale(scale, scale);
                     report.render(&painter);
                   });
  // The whole page in view, in a normal window.
  if (auto* view = preview.findChild<QPrintPreviewWidget*>(); view != nullptr) view->fitInView();
  preview.setWindowState(Qt::WindowNoState);
  preview.exec();
}

void TQtPrompts::MoveFocus(QWidget& target) {
  // OtherFocusReason marks the move as made by code, not by the user pressing Tab or clicking.
  target.setFocus(Qt::OtherFocusReason);
}

}  // namespace app
