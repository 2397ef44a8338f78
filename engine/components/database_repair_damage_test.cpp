// A repair reads the rows from the record pages and builds every index anew: one damaged byte
// of an index page (the record page index or a key index), a BLOB page or a free-space map
// costs no row, and one damaged byte of a record page costs at most the rows of that page,
// never those of the other pages. What the repair could not read it counts and says.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/components/testing/repair_test_support.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

using rtl::TestFileSystem;

constexpr size_t kHeaderPageSizeOffset = 26;

struct TStoredPage {
  int32_t page_no = 0;
  uint16_t type = 0;
};

struct TVesselFile {
  std::string bytes;
  size_t page_size = 0;
  // Page 0 follows the file header, the password block, the lock area and the object-id counter.
  size_t page_zero = 0;
};

TVesselFile ReadVesselFile(const TestFileSystem& files) {
  TVesselFile file;
  file.bytes = files.Contents(kRepairShipPath);
  file.page_size = rtl::LoadLE16(reinterpret_cast<const uint8_t*>(file.bytes.data()) + kHeaderPageSizeOffset);
  file.page_zero = file.bytes.find("QVXP");
  return file;
}

std::vector<TStoredPage> TablePagesOf(const TVesselFile& file) {
  std::vector<TStoredPage> pages;
  for (size_t offset = file.page_zero; offset + file.page_size <= file.bytes.size();
       offset += file.page_size) {
    if (file.bytes.compare(offset, 4, "QVXP") != 0) continue;
    const uint16_t type = page_header::PageType(reinterpret_cast<const uint8_t*>(file.bytes.data()) + offset);
    if (type == ptTableIndex || type == ptTableRecord || type == ptTableBlob || type == ptPFS ||
        type == ptEAM) {
      pages.push_back({static_cast<int32_t>((offset - file.page_zero) / file.page_size), type});
    }
  }
  return pages;
}

// The rows of every table by a key of their own, each with the page that holds it, and how many
// rows each table holds (a damaged byte may give two rows one key).
struct TRowPages {
  std::map<std::string, std::map<std::string, int32_t>> keys;
  std::map<std::string, int64_t> counts;
};

std::string RowKey(TQVXTable& table) {
  if (table.TableName() == "ShipEngine") return table.FieldByName("EngineDesignation").AsString();
  if (table.TableName() == "SampleData") return table.FieldByName("EngineRunningHours").AsString();
  return table.FieldByName("SampleID").AsString() + "/" + table.FieldByName("UnitNo").AsString();
}

TRowPages RowPagesOf(TestFileSystem& files) {
  TRowPages rows;
  ForEachRepairTable(files, kRepairShipPath, [&](TQVXTable& table) {
    std::map<std::string, int32_t>& keys = rows.keys[table.TableName()];
    int64_t& count = rows.counts[table.TableName()];
    for (table.First(); !table.Eof(); table.Next()) {
      const data::TBookmark bookmark = table.GetBookmark();
      keys[RowKey(table)] = rtl::LoadLEInt32(bookmark.data());
      ++count;
    }
  });
  return rows;
}

// Byte positions of a page to damage: the page type, two of the first data bytes (a record
// page's slot bitmap, an index page's first entries with their child numbers) and two more
// spread over the page by its number. A full sweep of every byte takes too long under the
// sanitizers.
std::vector<size_t> DamagedPositions(const TVesselFile& file, int32_t page_no) {
  const size_t data = page_header::kSize;
  const size_t span = file.page_size - data;
  const auto spread = [&](size_t salt) { return data + (static_cast<size_t>(page_no) * 131 + salt) % span; };
  return {page_header::kPageTypeOffset, data + 20, data + static_cast<size_t>(page_no) % 24, spread(1361),
          spread(2741)};
}

TEST(DatabaseRepairDamageTest, ADamagedByteCostsNoRowButThoseOfItsOwnRecordPage) {
  TestFileSystem made;
  MakeRepairShipData(made);
  const TVesselFile file = ReadVesselFile(made);
  const TRowPages original = RowPagesOf(made);
  ASSERT_EQ(original.keys.at("SampleData").size(), static_cast<size_t>(kRepairSamples));

  std::map<uint16_t, int> damaged_kinds;
  for (const TStoredPage& page : TablePagesOf(file)) {
    const std::vector<size_t> positions = DamagedPositions(file, page.page_no);
    for (size_t i = 0; i < positions.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(page.page_no) + " of type " + std::to_string(page.type) +
                   ", byte " + std::to_string(positions[i]));
      std::string damaged = file.bytes;
      char& byte =
          damaged[file.page_zero + static_cast<size_t>(page.page_no) * file.page_size + positions[i]];
      // Cleared, as the child number 56 that became 0, or every bit turned.
      byte = i % 2 == 0 ? '\0' : static_cast<char>(byte ^ 0xFF);
      TestFileSystem files;
      files.WriteFile(kRepairShipPath, damaged);
      const TRepairRun run = RepairFile(files);
      ASSERT_FALSE(run.raised) << run.error;
      ++damaged_kinds[page.type];

      const TRowPages repaired = RowPagesOf(files);
      for (const auto& [table, keys] : original.keys) {
        SCOPED_TRACE(table);
        ASSERT_EQ(repaired.keys.count(table), 1u) << run.log;
        int64_t lost = 0;
        for (const auto& [key, row_page] : keys) {
          if (repaired.keys.at(table).count(key) != 0) continue;
          ++lost;
          EXPECT_EQ(row_page, page.page_no) << "row " << key << " lost; log: " << run.log;
        }
        EXPECT_TRUE(lost == 0 || page.type == ptTableRecord);
        // What could not be read is counted and said. (A changed value is not seen: without a
        // checksum a record page cannot tell a damaged value from a stored one.)
        const TQVXRepairTableOutcome* said = nullptr;
        for (const TQVXRepairTableOutcome& outcome : run.outcome.Tables) {
          if (outcome.TableName == table) said = &outcome;
        }
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->RecordsBefore, static_cast<int64_t>(keys.size()));
        EXPECT_EQ(said->RecordsCopied, repaired.counts.at(table));
        if (said->RecordsCopied < said->RecordsBefore) {
          const std::string unread = std::to_string(said->RecordsBefore - said->RecordsCopied);
          EXPECT_NE(RepairOutcomeText(run.outcome)
                        .find(table + ": " + std::to_string(said->RecordsCopied) + " of " +
                              std::to_string(said->RecordsBefore) + " records (" + unread),
                    std::string::npos);
        }
      }
    }
  }
  // Every kind of page was damaged: both free-space maps, index, record and BLOB pages.
  for (uint16_t type : {ptPFS, ptEAM, ptTableIndex, ptTableRecord, ptTableBlob}) {
    EXPECT_GT(damaged_kinds[type], 0) << "no page of type " << type;
  }
}

TEST(DatabaseRepairDamageTest, FieldsCopiedAsNullAreCountedAndTheLogKeepsEachOne) {
  TestFileSystem files;
  MakeRepairShipData(files);
  TVesselFile file = ReadVesselFile(files);
  // The first BLOB page holds the short remarks of many samples.
  for (const TStoredPage& page : TablePagesOf(file)) {
    if (page.type != ptTableBlob) continue;
    file.bytes[file.page_zero + static_cast<size_t>(page.page_no) * file.page_size +
               page_header::kPageTypeOffset] = '\0';
    break;
  }
  files.WriteFile(kRepairShipPath, file.bytes);
  const TRepairRun run = RepairFile(files);
  ASSERT_FALSE(run.raised) << run.error;
  ASSERT_EQ(run.outcome.Tables.size(), 3u);
  const TQVXRepairTableOutcome& samples = run.outcome.Tables[1];
  EXPECT_EQ(samples.TableName, "SampleData");
  EXPECT_EQ(samples.RecordsCopied, kRepairSamples);
  EXPECT_GT(samples.NullFields, 0);
  const std::string text = RepairOutcomeText(run.outcome);
  EXPECT_NE(text.find("Fields copied as null because their value could not be read:\r\n  SampleData: " +
                      std::to_string(samples.NullFields) + "\r\n"),
            std::string::npos)
      << text;
  // The log beside the backup holds the text and every field, row by row.
  ASSERT_EQ(run.outcome.LogFileName, std::string(kRepairShipPath) + ".log");
  const std::string kept = files.Contents(run.outcome.LogFileName);
  EXPECT_EQ(kept.rfind("The database was repaired.", 0), 0u);
  EXPECT_NE(kept.find("Record #1, field 'Remarks' was copied with Null value due to error: "),
            std::string::npos);
}

}  // namespace
}  // namespace qvx::testing
