// Owners, free notifications and the component name in database errors.

#include "platform/data/component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/database_error.h"

namespace data {
namespace {

// Probe destructors append their names here in destruction order.
std::vector<std::string> g_gone;

class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string name) : TComponent(owner) { SetName(std::move(name)); }
  ~Probe() override { g_gone.push_back(Name()); }
  Probe* watched = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // A Probe forgets the component it watches once it hears of that component's removal.
    if (operation == opRemove && component == watched) watched = nullptr;
  }
};

TEST(ComponentTest, OwnersFreeWhatTheyOwnAndLetGoOfTheRest) {
  g_gone.clear();
  {
    TComponent form;
    form.SetName("FormMain");
    // Made through CreateComponent, so the form owns it and destroys it.
    Probe* ship_db = form.CreateComponent<Probe>("ShipDB");
    form.CreateComponent<Probe>("EngineTable");
    // Only listed by the form, since it is a local object: the form lets it go and does not
    // destroy it.
    Probe kept(&form, "Kept");
    // Three listed components: the two made by the form and Kept.
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.Components(0), ship_db);
    form.FreeComponent(ship_db);
    EXPECT_THAT(g_gone, ::testing::ElementsAre("ShipDB"));
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(kept.Owner(), &form);
  }
  // Kept is destroyed first, as it was declared after form, and then the form destroys
  // EngineTable.
  EXPECT_THAT(g_gone, ::testing::ElementsAre("ShipDB", "Kept", "EngineTable"));
}

TEST(ComponentTest, FreeNotificationClearsReferencesBothWays) {
  auto database = std::make_unique<Probe>(nullptr, "ShipDB");
  Probe table(nullptr, "SampleData");
  table.watched = database.get();
  database->watched = &table;
  // Linked both ways, so destroying the database tells the table.
  table.FreeNotification(database.get());
  database.reset();
  EXPECT_EQ(table.watched, nullptr);

  auto other = std::make_unique<Probe>(nullptr, "BackupDB");
  other->watched = &table;
  other->FreeNotification(&table);
  // With the link removed, the table hears nothing when other goes, and watched is left pointing
  // at it.
  other->RemoveFreeNotification(&table);
  table.watched = other.get();
  other.reset();
  EXPECT_NE(table.watched, nullptr) << "a removed link tells nothing";
}

TEST(ComponentTest, DatabaseErrorsNameTheirComponent) {
  TComponent named;
  named.SetName("ShipDB");
  TComponent unnamed;
  EXPECT_THAT([&] { DatabaseError("Database name missing", &named); },
              ::testing::ThrowsMessage<EDatabaseError>("ShipDB: Database name missing"));
  EXPECT_THAT([&] { DatabaseError("Database name missing", &unnamed); },
              ::testing::ThrowsMessage<EDatabaseError>("Database name missing"));
  // Without a component the message is plain, with %s filled in from the arguments.
  EXPECT_THAT([&] { DatabaseErrorFmt("Duplicate database name '%s'", {"ShipData"}); },
              ::testing::ThrowsMessage<EDatabaseError>("Duplicate database name 'ShipData'"));
}

}  // namespace
}  // namespace data
