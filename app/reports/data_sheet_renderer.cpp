/*
 * Paints a report layout onto a paged device: page 1 holds the header and DripOil bands, page 2
 * the remarks. RenderDataSheet finds the bands by name, scales one painter from 96-per-inch layout
 * pixels to device pixels, and hands each band with its top offset to TBandPainter. TBandPainter
 * clips to the band and paints its items by kind. Named labels and memos take their text from the
 * captions and memos maps, which are held by reference for the whole call.
 */
#include "app/reports/data_sheet_renderer.h"

#include <QtCore/QMarginsF>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>
#include <algorithm>
#include <vector>

namespace app {
namespace {

constexpr double kLayoutDpi = 96;
constexpr double kMarginMillimetres = 12.7;
// Far wider than any label, so drawText never wraps one; the label's Width, through elision, and
// the band clip are what bound it.
constexpr int kTextBoxWidth = 2000;

class TBandPainter {
 public:
  TBandPainter(QPainter& painter, double device_dpi, const std::map<std::string, std::string>& captions,
               const std::map<std::string, std::vector<std::string>>& memos)
      : painter_(painter), device_dpi_(device_dpi), captions_(captions), memos_(memos) {}

  void Paint(const TReportBand& band, int top, int width) {
    painter_.save();
    painter_.translate(0, top);
    // Items use band-local coordinates; the clip hides anything past the band's height or the page
    // width, and restore drops both the translation and the clip.
    painter_.setClipRect(QRect(0, 0, width, band.Height));
    for (const TReportItem& item : band.Items) PaintItem(item, band);
    painter_.restore();
  }

 private:
  // A font of the layout's point size: the painter is scaled to layout pixels at 96 per inch.
  QFont LayoutFont(const TReportItem& item) const {
    QFont font("Arial");
    // The painter is scaled by device_dpi / 96 and the font resolves its points against the
    // device, so the size is divided by the same factor: 10 points at 1200 dpi becomes 0.8, which
    // the scale brings back to 10 points on paper.
    font.setPointSizeF(item.FontPoints * kLayoutDpi / device_dpi_);
    font.setBold(item.Bold);
    return font;
  }

  // The painter's font measured in layout pixels.
  QFontMetricsF Metrics() const { return QFontMetricsF(painter_.font(), painter_.device()); }

  std::string TextOf(const TReportItem& item) const {
    if (item.Name.empty()) return item.Text;
    const auto found = captions_.find(item.Name);
    // A named item that has no caption prints its own name.
    return found == captions_.end() ? item.Name : found->second;
  }

  const TReportItem* CheckBoxOf(const TReportItem& label, const TReportBand& band) const {
    for (const TReportItem& item : band.Items) {
      if (item.Kind == TReportItemKind::CheckBox && item.Name == label.Name) return &item;
    }
    return nullptr;
  }

  void PaintItem(const TReportItem& item, const TReportBand& band) {
    // Pen and brush are reset for each item, so a bullet's fill and missing pen do not carry over
    // to the next item.
    painter_.setPen(QPen(Qt::black, item.PenWidth));
    painter_.setBrush(Qt::NoBrush);
    switch (item.Kind) {
      case TReportItemKind::Label:
        PaintLabel(item, CheckBoxOf(item, band));
        break;
      case TReportItemKind::Memo:
        PaintMemo(item, band);
        break;
      case TReportItemKind::Frame:
      case TReportItemKind::CheckBox:
        painter_.drawRect(QRectF(item.X, item.Y, item.Width, item.Height));
        break;
      case TReportItemKind::Rule:
        painter_.drawLine(QPointF(item.X, item.Y), QPointF(item.X + item.Width, item.Y + item.Height));
        break;
      case TReportItemKind::Bullet:
        painter_.setBrush(Qt::black);
        painter_.setPen(Qt::NoPen);
        painter_.drawEllipse(QRectF(item.X, item.Y, item.Width, item.Height));
        break;
      case TReportItemKind::Picture:
        PaintPicture(item);
        break;
    }
  }

  void PaintLabel(const TReportItem& item, const TReportItem* box) {
    std::string text = TextOf(item);
    painter_.setFont(LayoutFont(item));
    // A caption ending in a blank and an X, such as "Bhp X", counts as ticked only when a check
    // box of the same name exists; the X moves into the box and "Bhp " remains.
    const bool ticked =
        box != nullptr && text.size() >= 2 && text.back() == 'X' && text[text.size() - 2] == ' ';
    if (ticked) {
      // The mark prints inside its box, whatever the width of the text before it.
      text.pop_back();
      painter_.drawText(QRectF(box->X, box->Y - 1, box->Width, box->Height + 2), Qt::AlignCenter, "X");
    }
    // Cut to its box, so that it never prints over the text beside it; blanks at its end show
    // nothing and take no room.
    QString shown = QString::fromStdString(text);
    while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
    if (item.Width > 0) shown = Metrics().elidedText(shown, Qt::ElideRight, item.Width);
    painter_.drawText(QRectF(item.X, item.Y, kTextBoxWidth, 40), Qt::AlignLeft | Qt::AlignTop, shown);
  }

  // The memo's lines wrapped within its width, as many as its height holds; when more would
  // follow, the last line shown ends with an ellipsis.
  void PaintMemo(const TReportItem& item, const TReportBand& band) {
    const auto found = memos_.find(item.Name);
    if (found == memos_.end()) return;
    QString text;
    for (const std::string& line : found->second) {
      if (!text.isEmpty()) text += QChar::LineSeparator;
      text += QString::fromStdString(line);
    }
    text.remove(QChar('\r'));
    text.replace(QChar('\n'), QChar::LineSeparator);
    const QFont font = LayoutFont(item);
    painter_.setFont(font);
    // A height of 0 lets the memo run to the band's bottom: at Y 120 in a 300-pixel band it gets
    // 180.
    const double height = item.Height > 0 ? item.Height : band.Height - item.Y;

    QTextLayout layout(text, font, painter_.device());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    bool more = false;
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(item.Width);
      // The first line that would cross the height is dropped and layout stops; if even the first
      // line does not fit, nothing is drawn.
      if (y + line.height() > height) {
        more = true;
        break;
      }
      line.setPosition(QPointF(0, y));
      y += line.height();
      lines.push_back(line);
    }
    layout.endLayout();

    const QPointF origin(item.X, item.Y);
    for (size_t index = 0; index < lines.size(); ++index) {
      const QTextLine& line = lines[index];
      if (!more || index + 1 < lines.size()) {
        line.draw(&painter_, origin);
        continue;
      }
      // The rest of the text on the last line, cut to the width.
      QString rest = text.mid(line.textStart());
      rest.replace(QChar::LineSeparator, QChar(' '));
      const QString cut = Metrics().elidedText(rest, Qt::ElideRight, item.Width);
      painter_.drawText(QRectF(origin + line.position(), QSizeF(item.Width, line.height())),
                        Qt::AlignLeft | Qt::AlignTop, cut);
    }
  }

  void PaintPicture(const TReportItem& item) {
    const QImage& image = item.Image;
    if (image.isNull()) return;
    const QRectF frame(item.X, item.Y, item.Width, item.Height);
    QSizeF size = image.size().toSizeF();
    // Keeps the aspect ratio: a 400 x 200 image in a 100 x 100 frame becomes 100 x 50, placed 25
    // down so that it is centred.
    size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter_.drawImage(target, image);
  }

  QPainter& painter_;
  double device_dpi_;
  const std::map<std::string, std::string>& captions_;
  const std::map<std::string, std::vector<std::string>>& memos_;
};

}  // namespace

void SetUpDataSheetPage(QPagedPaintDevice& device) {
  const QMarginsF margins(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres);
  device.setPageLayout(
      QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, margins, QPageLayout::Millimeter));
}

void RenderDataSheet(const TReportLayout& layout, const std::map<std::string, std::string>& captions,
                     const std::map<std::string, std::vector<std::string>>& memos,
                     QPagedPaintDevice& device) {
  const TReportBand* header = layout.Band("PageHeaderBand1");
  const TReportBand* detail = layout.Band("DripOil");
  const TReportBand* remarks = layout.Band("QRSubDetail1");
  // Without any one of the three bands, nothing is painted and no page is added.
  if (header == nullptr || detail == nullptr || remarks == nullptr) return;

  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
  const double device_dpi = device.logicalDpiY();
  // At 300 dpi, for example, one layout pixel is 3.125 device pixels.
  const double to_device = device_dpi / kLayoutDpi;
  TBandPainter bands(painter, device_dpi, captions, memos);

  // Page 1: the header and the field grid do not fit the printable height together, so both
  // are shrunk by the same factor.
  const int first_page_height = header->Height + detail->Height;
  // With a page height of 960, bands 1200 pixels high together are shrunk by 0.8; bands that fit
  // keep a factor of 1 and are never enlarged.
  const double shrink = std::min(1.0, static_cast<double>(layout.PageHeight) / first_page_height);
  painter.save();
  painter.scale(to_device * shrink, to_device * shrink);
  bands.Paint(*header, 0, layout.PageWidth);
  bands.Paint(*detail, header->Height, layout.PageWidth);
  painter.restore();

  // Page 2: the remarks at full size.
  device.newPage();
  painter.save();
  painter.scale(to_device, to_device);
  bands.Paint(*remarks, 0, layout.PageWidth);
  painter.restore();
}

}  // namespace app
