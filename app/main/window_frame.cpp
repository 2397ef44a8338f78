/*
 * Builds the two fixed-size strips that frame the main window's pages, each a plain widget painted
 * with the same left-to-right gradient and carrying labels made by one helper. Every widget and
 * layout is parented to the widget passed in, so Qt deletes them with it. The header puts the two
 * title lines on the left and the trademark and version on the right, with a stretch between them.
 * The footer holds one word-wrapped notice.
 */
#include "app/main/window_frame.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace app {
namespace {

// Header and footer share this width, so their edges line up.
constexpr int kFrameWidth = 945;
constexpr int kHeaderHeight = 97;
constexpr int kFooterHeight = 81;

// Deep sea blue to the forms' light blue, left to right.
constexpr const char* kFrameStyle =
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0b2f55, stop:0.65 #1d5f93, stop:1 #d4effc);";

// Creates a label owned by parent, with its size in pixels rather than points. A style sheet
// without a selector also applies to the widget's children, so each label must set its own
// transparent background; without that, every label would paint its own copy of the gradient.
QLabel* Text(const QString& text, int pixel_size, bool bold, QWidget& parent, const char* name = nullptr) {
  auto* label = new QLabel(text, &parent);
  // Only labels given a name can be found with findChild.
  if (name != nullptr) label->setObjectName(name);
  QFont font = label->font();
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  label->setFont(font);
  label->setStyleSheet("background: transparent; color: white;");
  return label;
}

}  // namespace

QWidget* CreateHeader(QWidget& parent) {
  auto* header = new QWidget(&parent);
  header->setObjectName("HeaderImage");
  header->setFixedSize(kFrameWidth, kHeaderHeight);
  // A plain QWidget paints no style sheet background unless this attribute is set, so without it
  // the gradient would not show.
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(kFrameStyle);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(24, 8, 24, 8);
  auto* titles = new QVBoxLayout();
  titles->addWidget(Text("KORVEX", 38, true, *header));
  titles->addWidget(Text("Onboard Software \u2013 cylinder drain oil analysis", 15, false, *header));
  layout->addLayout(titles);
  // The stretch pushes the marks column to the right edge.
  layout->addStretch(1);
  auto* marks = new QVBoxLayout();
  QLabel* trademark = Text("KORVEX\u2122", 12, true, *header, "TrademarkImage");
  // This replaces the white text that Text set, because the right end of the gradient is light
  // (#d4effc) and white text would barely show on it.
  trademark->setStyleSheet("background: transparent; color: #0b2f55;");
  QLabel* version = Text("Version:2.00", 12, false, *header, "VersionLabel");
  version->setStyleSheet("background: transparent; color: #0b2f55;");
  marks->addWidget(trademark, 0, Qt::AlignRight);
  // Keeps the trademark at the top and the version at the bottom of the strip.
  marks->addStretch(1);
  marks->addWidget(version, 0, Qt::AlignRight);
  layout->addLayout(marks);
  return header;
}

QWidget* CreateFooter(QWidget& parent) {
  auto* footer = new QWidget(&parent);
  footer->setObjectName("FooterImage");
  footer->setFixedSize(kFrameWidth, kFooterHeight);
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(kFrameStyle);
  auto* layout = new QVBoxLayout(footer);
  layout->setContentsMargins(24, 10, 24, 10);
  QLabel* notice = Text(
      "KORVEX Onboard Software follows the wear of the cylinder liners and piston rings from the iron, BN "
      "and water of the drained cylinder oil.\nSend every sample with its Engine Data Sheet; compare the "
      "trends against the alarm levels of the engine maker.",
      11, false, *footer, "FooterLabel");
  // The notice wraps within 897 pixels (945 less the 24-pixel margin on each side), and the
  // embedded "\n" still starts a new line.
  notice->setWordWrap(true);
  layout->addWidget(notice);
  return footer;
}

}  // namespace app
