#pragma once
// The pictures above and below the main window's pages: the header with the program's name, its
// trademark and version, and the footer with the maker's notice.

class QWidget;

namespace app {

// 945 x 97, with the label "Version:2.00".
QWidget* CreateHeader(QWidget& parent);
// 945 x 81, with the maker's notice.
QWidget* CreateFooter(QWidget& parent);

}  // namespace app
