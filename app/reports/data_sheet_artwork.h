#pragma once
// The two pictures of the data sheet's page header, drawn by the program and kept as JPEG bytes:
// the title and the logo.

#include <QtCore/QByteArray>

namespace app {

QByteArray DataSheetTitleJpeg(int width, int height);
QByteArray DataSheetLogoJpeg(int width, int height);

}  // namespace app
