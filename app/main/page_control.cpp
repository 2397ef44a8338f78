/*
 * Gives the main window's tab widget a tab bar with fixed-width tabs whose painting can be handed
 * to a callback. TPageControl installs a TOwnerDrawnTabBar when it is built, and SetOnDrawTab
 * passes the handler on to that bar. While a handler is set, the bar skips Qt's own painting and
 * calls the handler once per tab.
 */
#include "app/main/page_control.h"

#include <QtGui/QPainter>
#include <QtWidgets/QTabBar>
#include <utility>

namespace app {
namespace {

class TOwnerDrawnTabBar final : public QTabBar {
 public:
  explicit TOwnerDrawnTabBar(QWidget* parent) : QTabBar(parent) {}
  void SetOnDrawTab(TDrawTabHandler handler) { on_draw_tab_ = std::move(handler); }

 protected:
  // Keeps the height Qt computes and replaces only the width.
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    return QSize(TPageControl::kTabWidth, size.height());
  }
  void paintEvent(QPaintEvent* event) override {
    if (!on_draw_tab_) {
      QTabBar::paintEvent(event);
      return;
    }
    QPainter painter(this);
    for (int index = 0; index < count(); ++index) on_draw_tab_(painter, index, tabRect(index));
  }

 private:
  TDrawTabHandler on_draw_tab_;
};

}  // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new TOwnerDrawnTabBar(this));
}

void TPageControl::SetOnDrawTab(TDrawTabHandler handler) {
  // The cast holds because the constructor installed this bar type; update() repaints the tabs
  // with the new handler.
  static_cast<TOwnerDrawnTabBar*>(tabBar())->SetOnDrawTab(std::move(handler));
  tabBar()->update();
}

}  // namespace app
