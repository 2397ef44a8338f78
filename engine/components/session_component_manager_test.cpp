// The session marker: a session is active exactly while it holds one, the default session holds
// the engine's own.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/session_component.h"
#include "platform/data/database_error.h"

namespace qvx::testing {
namespace {

class SessionMarkerTest : public ::testing::Test {
 protected:
  TQVXSessionComponentManager* EngineMarker() const { return globals_.SessionComponentManager(); }

  TQVXEngineGlobals globals_;
};

TEST_F(SessionMarkerTest, TheDefaultSessionHoldsTheEngineMarkerAndOthersTheirOwn) {
  TQVXSession& default_session = DefaultSession();
  EXPECT_FALSE(default_session.Active()) << "the default session starts inactive";
  EXPECT_EQ(default_session.SessionComponentManager(), nullptr);
  EXPECT_EQ(EngineMarker(), nullptr);

  TQVXSession bridge;
  bridge.SetSessionName("Bridge");
  bridge.SetActive(true);
  ASSERT_NE(EngineMarker(), nullptr) << "activating a session activates the default session first";
  EXPECT_EQ(default_session.SessionComponentManager(), EngineMarker());
  EXPECT_TRUE(default_session.Active());
  ASSERT_NE(bridge.SessionComponentManager(), nullptr);
  EXPECT_NE(bridge.SessionComponentManager(), EngineMarker());

  bridge.SetActive(false);
  EXPECT_FALSE(bridge.Active());
  EXPECT_EQ(bridge.SessionComponentManager(), nullptr);
  EXPECT_NE(EngineMarker(), nullptr) << "the default session stays active";

  default_session.SetActive(false);
  EXPECT_FALSE(default_session.Active());
  EXPECT_EQ(EngineMarker(), nullptr);
  EXPECT_EQ(default_session.SessionComponentManager(), nullptr);

  default_session.SetActive(true);
  EXPECT_NE(EngineMarker(), nullptr) << "made again on the next activation";
  EXPECT_EQ(bridge.SessionComponentManager(), nullptr);
}

TEST_F(SessionMarkerTest, AFailedActivationLeavesEverySessionWithoutAMarker) {
  TQVXSession unnamed;
  unnamed.SetName("EngineRoomSession");
  EXPECT_THROW(unnamed.SetActive(true), data::EDatabaseError);
  EXPECT_EQ(unnamed.SessionComponentManager(), nullptr);
  EXPECT_EQ(EngineMarker(), nullptr) << "the name is checked before the default session is activated";

  TQVXSession watch;
  watch.SetSessionName("Watch");
  watch.SetOnStartup([](TQVXSession&) { throw std::runtime_error("no watch keeper"); });
  EXPECT_THROW(watch.LockSession(), std::runtime_error);
  EXPECT_FALSE(watch.Active());
  EXPECT_EQ(EngineMarker(), nullptr);
  // The lock was given back with the failure: the session can be locked and activated now.
  watch.SetOnStartup(nullptr);
  watch.LockSession();
  EXPECT_NE(watch.SessionComponentManager(), nullptr);
  watch.UnlockSession();
  EXPECT_TRUE(watch.Active()) << "unlocking does not deactivate";
}

TEST_F(SessionMarkerTest, ConnectingADatabaseActivatesItsSession) {
  TQVXDatabase memory_db;
  memory_db.SetDatabaseName("MEMORY");
  memory_db.SetTemporary(true);
  memory_db.Open();
  EXPECT_NE(EngineMarker(), nullptr);
  memory_db.Close();
  EXPECT_NE(EngineMarker(), nullptr) << "closing a database leaves its session active";
}

TEST(SessionMarkerShutDownTest, TheEngineMarkerGoesWithTheEngine) {
  auto globals = std::make_unique<TQVXEngineGlobals>();
  DefaultSession().SetActive(true);
  EXPECT_NE(globals->SessionComponentManager(), nullptr);
  // Shutting down deactivates the default session, which gives the marker back to an engine that
  // is still whole (the sanitizer reports any use of a freed one).
  globals.reset();
  EXPECT_FALSE(TQVXEngineGlobals::Started());
}

}  // namespace
}  // namespace qvx::testing
