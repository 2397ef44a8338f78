#pragma once
// TDropDownList: a drop-down list that runs its drop-down handler before the list opens, as the
// sample list of the Historical Data page needs (dropping it down opens the search dialog first).

#include <QtWidgets/QComboBox>
#include <functional>
#include <utility>

namespace app {

class TDropDownList final : public QComboBox {
 public:
  explicit TDropDownList(QWidget* parent = nullptr) : QComboBox(parent) {}

  void SetOnDropDown(std::function<void()> handler) { on_drop_down_ = std::move(handler); }
  void showPopup() override {
    if (on_drop_down_) on_drop_down_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> on_drop_down_;
};

}  // namespace app
