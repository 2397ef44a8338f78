#pragma once
// TPageControl: the main window's page control. Its tabs are 160 pixels wide and drawn by the
// window's tab-drawing handler, which gets the painter, the tab's index and its rectangle.

#include <QtWidgets/QTabWidget>
#include <functional>

class QPainter;
class QRect;

namespace app {

using TDrawTabHandler = std::function<void(QPainter& painter, int index, const QRect& rect)>;

class TPageControl final : public QTabWidget {
 public:
  static constexpr int kTabWidth = 160;

  explicit TPageControl(QWidget* parent = nullptr);
  void SetOnDrawTab(TDrawTabHandler handler);
};

}  // namespace app
