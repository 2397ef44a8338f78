#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

TEST(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  rtl::testing::TempFolder folder("korvex-lock-");
  auto first = TSingleInstanceLock::TryAcquire(folder.Path());
  ASSERT_NE(first, nullptr);
  // A second open of the lock file in the same process is refused, as a second copy would be.
  EXPECT_EQ(TSingleInstanceLock::TryAcquire(folder.Path()), nullptr);
  first.reset();
  EXPECT_NE(TSingleInstanceLock::TryAcquire(folder.Path()), nullptr);
}

TEST(SingleInstanceLockTest, LockFileThatCannotBeOpenedRaises) {
  rtl::testing::TempFolder folder("korvex-lock-");
  // A data folder below a plain file can hold no lock file.
  std::ofstream(folder.PathOf("ShipData.qvx")) << "not a folder";
  EXPECT_THROW(TSingleInstanceLock::TryAcquire(folder.PathOf("ShipData.qvx")), std::runtime_error);
}

}  // namespace
}  // namespace app
