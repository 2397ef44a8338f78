#pragma once
// A "ShipData" fixture on a real multi-user file whose tests fork a second process onto it: the
// file lives on the POSIX file system (locks between processes are real) and every wait runs on a
// fake clock. In the child, StartPeer lets the parent's components go and opens the file anew.

#include <memory>
#include <string>

#include "engine/components/testing/ship_data_peer.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {

template <class ShipDataFixture>
class TMultiUserShipData : public ShipDataFixture {
 protected:
  TMultiUserShipData() : file_system_(rtl::MakePosixFileSystem(clock_)) {}

  rtl::FileSystem* FileSystemForTest() override { return file_system_.get(); }

  void SetUp() override {
    ShipDataFixture::SetUp();
    this->ship_db_->Close();
    this->ship_db_->SetMultiUser(true);
  }

  // In the child process: the other process's own engine on the same file.
  TShipDataPeer& StartPeer() {
    this->ship_db_.reset();
    this->globals_.reset();
    peer_ = std::make_unique<TShipDataPeer>(this->hooks_, file_system_.get(), this->ShipDataPath());
    return *peer_;
  }

  // A peer that answers "lock" ("ok" or "refused"), "unlock" and "count" on MeasuredData.
  ForkedPeer::Handler MeasuredLockPeer() {
    TShipDataPeer& peer = StartPeer();
    return [&peer](const std::string& command) -> std::string {
      try {
        if (command == "lock") return peer.LockMeasured() ? "ok" : "refused";
        if (command == "unlock") {
          peer.UnlockMeasured();
          return "ok";
        }
        if (command == "count") {
          peer.measured.Refresh();
          return std::to_string(peer.measured.RecordCount());
        }
        return "unknown";
      } catch (const std::exception& error) {
        return error.what();
      }
    };
  }

  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_;
  std::unique_ptr<TShipDataPeer> peer_;
};

}  // namespace qvx::testing
