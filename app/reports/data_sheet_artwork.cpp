/*
 * Draws the title and logo pictures of the data sheet header and returns each as JPEG bytes. Each
 * picture starts as a white image at twice the requested size, and the painter is scaled by the
 * same factor, so all coordinates below are in layout units. Example: a width of 300 gives an
 * image 600 pixels wide.
 */
#include "app/reports/data_sheet_artwork.h"

#include <QtCore/QBuffer>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace app {
namespace {

// Pictures are drawn at twice the layout size so that they stay sharp on paper.
constexpr int kArtworkScale = 2;
constexpr int kJpegQuality = 90;
const QColor kKorvexNavy(0x12, 0x2b, 0x54);
const QColor kKorvexAmber(0xd9, 0x8c, 0x1a);

QByteArray ToJpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", kJpegQuality);
  return bytes;
}

QImage BlankImage(int width, int height) {
  // Format_RGB32 has no alpha channel, which JPEG cannot store anyway; the white fill is the
  // background wherever nothing is drawn.
  QImage image(width * kArtworkScale, height * kArtworkScale, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

}  // namespace

QByteArray DataSheetTitleJpeg(int width, int height) {
  QImage image = BlankImage(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaling after the painter is made means that text sizes and pen widths double along with the
  // coordinates.
  painter.scale(kArtworkScale, kArtworkScale);
  QLinearGradient band(0, 0, width, 0);
  band.setColorAt(0, kKorvexNavy);
  band.setColorAt(1, QColor(0x3a, 0x6e, 0xa5));
  // The band runs from y 8 to height − 22, and the amber bar below it runs from height − 18 to
  // height − 12, leaving a 4-unit gap.
  painter.fillRect(QRectF(0, 8, width, height - 30), band);
  painter.fillRect(QRectF(0, height - 18, width * 0.62, 6), kKorvexAmber);
  QFont title("Arial");
  title.setPixelSize(34);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  // The title box at y 10–54 sits inside the band's top, and the subtitle box that follows starts
  // at 52.
  painter.drawText(QRectF(14, 10, width - 20, 44), Qt::AlignLeft | Qt::AlignVCenter, "ENGINE DATA SHEET");
  QFont subtitle("Arial");
  subtitle.setPixelSize(15);
  painter.setFont(subtitle);
  painter.drawText(QRectF(16, 52, width - 20, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   "Cylinder drip-oil analysis");
  return ToJpeg(image);
}

QByteArray DataSheetLogoJpeg(int width, int height) {
  QImage image = BlankImage(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kArtworkScale, kArtworkScale);
  // A drop of oil over a ring, with the program's name below.
  const QRectF ring(width / 2.0 - 44, 6, 88, 88);
  painter.setPen(QPen(kKorvexNavy, 6));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  QPainterPath drop;
  const double centre_x = width / 2.0;
  // The drop's tip is at y 20. Two mirrored cubic curves bring it down to a rounded base at y 80,
  // inside the ring.
  drop.moveTo(centre_x, 20);
  drop.cubicTo(centre_x + 30, 52, centre_x + 26, 80, centre_x, 80);
  drop.cubicTo(centre_x - 26, 80, centre_x - 30, 52, centre_x, 20);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kKorvexAmber);
  painter.drawPath(drop);
  QFont name("Arial");
  name.setPixelSize(24);
  name.setBold(true);
  painter.setFont(name);
  painter.setPen(kKorvexNavy);
  painter.drawText(QRectF(0, 100, width, 32), Qt::AlignHCenter | Qt::AlignVCenter, "KORVEX");
  return ToJpeg(image);
}

}  // namespace app
