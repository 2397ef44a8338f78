/*
 * Forms the file name proposed for a saved chart and writes the chart's rendered image as a bitmap
 * file.
 */
#include "app/reports/chart_bitmap.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <algorithm>
#include <cstdint>

#include "app/reports/trend_chart.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file.h"
#include "platform/rtl/file_stream.h"

namespace app {

std::string ProposedChartFileName(const std::string& designation, rtl::TDateTime now) {
  // The settings are copied so that the "-" separator stays local. Each "/" in the format prints
  // the date separator, so every part is joined by "-".
  rtl::FormatSettings settings = *rtl::DefaultFormatSettings();
  settings.DateSeparator = "-";
  std::string name = designation;
  std::replace(name.begin(), name.end(), '/', '-');
  return name + "-" + rtl::FormatDateTime("m/d/yy/h/n/s", now, settings);
}

void SaveChartBitmap(TTrendChart& chart, const std::string& path) {
  // Converting to RGB888 makes the encoder write 24-bit pixels.
  QImage image = chart.RenderImage().convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The bitmap is encoded in memory first, so a failed encoding raises before the file is created
  // or truncated.
  if (!image.save(&buffer, "BMP")) throw rtl::EWriteError("Cannot form the bitmap of the chart");
  rtl::TFileStream file(path, rtl::fmCreate);
  file.WriteBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

}  // namespace app
