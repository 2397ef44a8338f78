// Data sources and data links: which data events reach them, DisableControls, master links and
// circular links.

#include "platform/data/data_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace data {
namespace {

using ::testing::ElementsAre;
using testing::TRowVectorDataSet;

// A test data set with two columns: integer EngineID and EngineDesignation, text of size 20.
class EngineRows : public TRowVectorDataSet {
 public:
  explicit EngineRows(TComponent* owner = nullptr, const char* name = "ShipEngine")
      : TRowVectorDataSet(owner) {
    SetName(name);
    AddColumn("EngineID", ftInteger);
    AddColumn("EngineDesignation", ftString, 20);
  }
  // Fill(3) leaves rows (1, "ME-1"), (2, "ME-2") and (3, "ME-3"), with the cursor back on the
  // first row because of First.
  void Fill(int32_t count) {
    Open();
    for (int32_t id = 1; id <= count; ++id)
      AppendRecord({rtl::Variant(id), rtl::Variant("ME-" + std::to_string(id))});
    First();
  }
};

// Writes what a data source tells its handlers.
struct SourceLog {
  // A null field stands for a change of the whole record and is logged as "DataChange". The states
  // come out as numbers: the tests expect 1 after Open and Post, 2 after Edit and 0 after Close.
  explicit SourceLog(TDataSource& source) {
    source.SetOnDataChange([this](TDataSource&, TField* field) {
      lines.push_back(field == nullptr ? "DataChange" : "FieldChange " + field->FieldName());
    });
    source.SetOnStateChange(
        [this](TDataSource& s) { lines.push_back("State " + std::to_string(s.State())); });
    source.SetOnUpdateData([this](TDataSource&) { lines.push_back("UpdateData"); });
  }
  // Returns only what was logged since the last Take and empties the log, so each expectation sees
  // the events of the one step before it.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
};

TEST(DataSourceTest, EventsOnOpenScrollEditPostDeleteAndClose) {
  EngineRows engines;
  engines.Fill(3);
  // Closed before the source and log are attached, so the Open below is the first event the log
  // sees.
  engines.Close();
  TDataSource source;
  source.SetDataSet(&engines);
  SourceLog log(source);

  engines.Open();
  EXPECT_THAT(log.Take(), ElementsAre("State 1", "DataChange"));
  engines.Next();
  EXPECT_THAT(log.Take(), ElementsAre("DataChange"));
  engines.Edit();
  EXPECT_THAT(log.Take(), ElementsAre("State 2", "DataChange"));
  engines.FieldByName("EngineDesignation").SetAsString("AE-2");
  EXPECT_THAT(log.Take(), ElementsAre("FieldChange EngineDesignation"));
  engines.Post();
  // Post first asks the handlers for pending values (UpdateData), then reports the state change,
  // then the whole-record change.
  EXPECT_THAT(log.Take(), ElementsAre("UpdateData", "State 1", "DataChange"));
  engines.Delete();
  // Delete changes the record but not the state, so it sends only DataChange.
  EXPECT_THAT(log.Take(), ElementsAre("DataChange"));
  engines.Close();
  EXPECT_THAT(log.Take(), ElementsAre("State 0"));
  EXPECT_EQ(source.State(), dsInactive);
}

TEST(DataSourceTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
  EngineRows engines;
  engines.Fill(5);
  TDataSource source;
  source.SetDataSet(&engines);
  SourceLog log(source);
  // Drops anything logged while attaching, so the checks below start from an empty log.
  log.Take();

  engines.DisableControls();
  // DisableControls nests: after two calls, the first EnableControls only lowers the count and
  // sends nothing. The second one sends a single DataChange for all the scrolling done while
  // disabled.
  engines.DisableControls();
  while (!engines.Eof()) engines.Next();
  engines.EnableControls();
  EXPECT_TRUE(log.Take().empty());
  engines.EnableControls();
  EXPECT_THAT(log.Take(), ElementsAre("DataChange"));

  engines.DisableControls();
  engines.Close();
  engines.Open();
  engines.EnableControls();
  EXPECT_THAT(log.Take(), ElementsAre("DataChange")) << "the close and open pass as one change";

  // A disabled source reports dsInactive even though its data set stays open.
  source.SetEnabled(false);
  EXPECT_EQ(source.State(), dsInactive);
  engines.Next();
  // Only the State 0 shows between the two Takes: the scroll by Next reaches no handler while the
  // source is disabled.
  EXPECT_THAT(log.Take(), ElementsAre("State 0"));
  source.SetEnabled(true);
  // Enabling the source again reports the open state and a whole-record change, as if the data set
  // had just opened.
  EXPECT_THAT(log.Take(), ElementsAre("State 1", "DataChange"));
}

// Records each TDataLink hook as text, in the order the link receives them.
class LinkProbe : public TDataLink {
 public:
  std::vector<std::string> calls;

 protected:
  void ActiveChanged() override { calls.push_back(Active() ? "Active" : "Inactive"); }
  void EditingChanged() override { calls.push_back(Editing() ? "Editing" : "NotEditing"); }
  void DataSetScrolled(int32_t distance) override { calls.push_back("Scrolled " + std::to_string(distance)); }
  void DataSetChanged() override { calls.push_back("Changed"); }
  void RecordChanged(TField* field) override {
    calls.push_back("Record " + (field ? field->FieldName() : "*"));
  }
  void UpdateData() override {
    calls.push_back("UpdateData");
    // A pending value written while the record updates comes back as no RecordChanged.
    DataSet()->FieldByName("EngineDesignation").SetAsString("ME-X");
  }
};

TEST(DataLinkTest, HooksFollowTheDataSet) {
  EngineRows engines;
  TDataSource source;
  source.SetDataSet(&engines);
  LinkProbe link;
  // Attached before Fill, so the link sees the data set open. The clear below drops those hooks.
  link.SetDataSource(&source);
  engines.Fill(4);
  link.calls.clear();

  engines.Next();
  engines.Edit();
  // The data set is already editing, so link.Edit adds no hook. The sequence below is Next, then
  // Edit, then Post: UpdateData comes before NotEditing, and Post ends with a whole-data-set
  // change.
  link.Edit();
  engines.Post();
  EXPECT_THAT(link.calls,
              ElementsAre("Scrolled -1", "Editing", "Record *", "UpdateData", "NotEditing", "Changed"));
  // The value written inside UpdateData is the one posted.
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "ME-X");

  source.SetAutoEdit(true);
  link.calls.clear();
  // With AutoEdit on, Edit on a browsing data set puts it into dsEdit and returns true.
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(engines.State(), dsEdit);
  // Cancel leaves the edit before the link is detached.
  engines.Cancel();
  link.SetDataSource(nullptr);
  EXPECT_FALSE(link.Active());
}

TEST(DataLinkTest, MasterLinkFollowsTheMasterFields) {
  EngineRows master;
  TDataSource master_source;
  master_source.SetDataSet(&master);
  EngineRows detail(nullptr, "Cylinder");
  // The detail data set is bound at construction, and GetDetailDataSet returns it below.
  TMasterDataLink link(detail);
  std::vector<std::string> calls;
  // Logs the first master field's value at each master change. On an empty master it reads "",
  // which gives the bare "change ".
  link.SetOnMasterChange([&] { calls.push_back("change " + link.Fields()[0]->AsString()); });
  link.SetOnMasterDisable([&] { calls.push_back("disable"); });
  // The field names are set before the data source, so the link already knows EngineID when the
  // master opens.
  link.SetFieldNames("EngineID");
  link.SetDataSource(&master_source);
  detail.Open();
  master.Fill(2);
  master.Next();
  master.Edit();
  master.FieldByName("EngineDesignation").SetAsString("AE-2");
  master.FieldByName("EngineID").SetAsInteger(7);
  master.Post();
  master.Close();
  // Opening on an empty master, each appended row, First, Next, the edit, the change of EngineID
  // (not of EngineDesignation), the post, the close.
  EXPECT_THAT(calls, ElementsAre("change ", "change 1", "change 2", "change 1", "change 2", "change 2",
                                 "change 7", "change 7", "disable"));

  EXPECT_EQ(link.GetDetailDataSet(), &detail);
  link.SetFieldNames("Iron");
  // Once the names hold a field the master lacks, opening the master raises EDatabaseError.
  EXPECT_THROW(master.Open(), EDatabaseError);
}

// A data set with a master source, for the checks of circular links.
class DetailRows : public EngineRows {
 public:
  using EngineRows::EngineRows;
  // IsLinkedTo follows this master source from a detail data set to the data set its master shows.
  TDataSource* GetDataSource() const override { return master_; }
  TDataSource* master_ = nullptr;
};

TEST(DataSourceTest, CircularLinksAreRefused) {
  DetailRows engines(nullptr, "ShipEngine");
  DetailRows cylinders(nullptr, "Cylinder");
  TDataSource engine_source;
  engine_source.SetName("DSEngine");
  engine_source.SetDataSet(&engines);
  cylinders.master_ = &engine_source;  // cylinders follow the engines
  TDataSource cylinder_source;
  cylinder_source.SetDataSet(&cylinders);

  // cylinder_source shows cylinders, whose master source shows engines, so the chain leads back to
  // engines.
  EXPECT_TRUE(engines.IsLinkedTo(&cylinder_source));
  EXPECT_TRUE(engine_source.IsLinkedTo(&cylinders));
  EXPECT_FALSE(cylinder_source.IsLinkedTo(&engines));
  // The engines' data source cannot show a data set that follows it.
  EXPECT_THAT([&] { engine_source.SetDataSet(&cylinders); },
              ::testing::ThrowsMessage<EDatabaseError>("DSEngine: Circular datalinks are not allowed"));
  // The refused SetDataSet leaves the source on its former data set.
  EXPECT_EQ(engine_source.DataSet(), &engines);
}

TEST(DataSourceTest, DestroyingEitherSideLeavesNoDanglingReference) {
  // The form owns both components, and FreeComponent destroys one while the other side lives on.
  TComponent form;
  auto* engines = form.CreateComponent<EngineRows>();
  auto* source = form.CreateComponent<TDataSource>();
  source->SetDataSet(engines);
  LinkProbe link;
  link.SetDataSource(source);
  engines->Fill(1);
  EXPECT_TRUE(link.Active());
  // Freeing the data set clears the source's pointer, makes the source inactive and deactivates
  // the link.
  form.FreeComponent(engines);
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_EQ(source->State(), dsInactive);
  EXPECT_FALSE(link.Active());
  form.FreeComponent(source);
  // Freeing the source clears the data source of a link that the form does not own.
  EXPECT_EQ(link.DataSource(), nullptr);
}

}  // namespace
}  // namespace data
