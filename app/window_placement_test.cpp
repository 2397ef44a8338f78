// Where windows open: centred on the available area of the screen, the top left corner kept on it.

#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/testing/test_application.h"

namespace app {
namespace {

TEST(WindowPlacementTest, AFrameStandsCentredOnTheAvailableAreaWithItsCornerOnIt) {
  struct TCase {
    const char* Name;
    QSize Frame;
    QRect Available;
    QPoint TopLeft;
  };
  // Worked cases. "fits": x = (1280 - 1022) / 2 = 129 and y = (1024 - 721) / 2 = 151. "below a top
  // panel": y = 28 + (996 - 721) / 2 = 165. "wider than the screen": x and y come out negative and
  // are raised to 0. "taller than the screen": y = 40 + (560 - 721) / 2 = -40, which is raised to
  // 40.
  const TCase cases[] = {
      {"fits", {1022, 721}, {0, 0, 1280, 1024}, {129, 151}},
      {"below a top panel", {1022, 721}, {0, 28, 1280, 996}, {129, 165}},
      {"on a second screen", {400, 300}, {1920, 0, 1280, 1024}, {2360, 362}},
      {"wider than the screen", {1022, 721}, {0, 0, 800, 600}, {0, 0}},
      {"taller than the screen", {600, 721}, {0, 40, 1024, 560}, {212, 40}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CentredTopLeft(c.Frame, c.Available), c.TopLeft);
  }
}

// The window is shown before centring so that its frame is known. The events are processed so that
// the move is applied before the check.
TEST(WindowPlacementTest, AWindowMovesToTheCentreOfItsScreen) {
  testing::TestApplication();
  QWidget window;
  window.resize(300, 200);
  window.show();
  CentreOnScreen(window);
  QApplication::processEvents();
  EXPECT_EQ(window.frameGeometry().center(), window.screen()->availableGeometry().center());
}

}  // namespace
}  // namespace app
