#pragma once
// The layout of a printed report as data: bands in print order, each with its labels, memos,
// shapes and pictures at positions in pixels at 96 per inch. A named label or memo takes its
// text from the report's captions or memo lines; an unnamed label prints its fixed text. A text
// keeps to its box, so that a long value never prints over the text beside or below it.

#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <string>
#include <vector>

namespace app {

enum class TReportItemKind {
  Label,     // one line of text, sized to it; with a Width, cut to it with an ellipsis
  Memo,      // lines of text wrapped within its Width; with a Height, the lines that fit, the last
             // one cut with an ellipsis when more follow
  Frame,     // a rectangle outline
  Rule,      // a horizontal or vertical line (Width or Height 0)
  CheckBox,  // an empty square; the X of its label's caption prints inside it
  Bullet,    // a filled circle
  Picture,   // a JPEG picture, centred in its rectangle
};

struct TReportItem {
  TReportItemKind Kind = TReportItemKind::Label;
  // The label or memo name under which the report keeps its text; empty for a fixed caption. A
  // check box names the label it belongs to.
  std::string Name;
  std::string Text;  // a fixed caption
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  double FontPoints = 10;
  bool Bold = false;
  int PenWidth = 1;
  QByteArray Jpeg;  // a picture's file bytes
  QImage Image;     // the picture read from them once, for painting
};

struct TReportBand {
  std::string Name;
  int Height = 0;
  std::vector<TReportItem> Items;
};

struct TReportLayout {
  // Printable area of a page, in layout pixels.
  int PageWidth = 0;
  int PageHeight = 0;
  std::vector<TReportBand> Bands;

  const TReportBand* Band(const std::string& name) const;
};

}  // namespace app
