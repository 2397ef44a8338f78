// A damaged database file with tables: opening it, every table of its table list, every record
// in physical and index order both ways with every BLOB value, a filtered count, a Locate, a
// range count and a FindKey in each order, then a row with BLOBs inserted, one updated and one
// deleted; then the file opened again and read so once more, over what the changes made of the
// damage. Each step either works or raises an engine error; nothing crashes, hangs, walks in a
// circle or allocates without bound (the sanitizers watch). Then the file is repaired: the repair
// ends with an error, or the repaired file reads through without one; a seed file damaged in one
// page keeps every row of the other pages.
//
// The input is an options byte (password, multi-user, page size of the seed; see
// DiskFileOptions) and the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/disk/testing/disk_file_fuzz_support.h"
#include "fuzz/database_repair_step.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const qvx::testing::DiskFileOptions options = qvx::testing::DiskFileOptions::FromByte(input.TakeByte());
  const std::string bytes = input.TakeRest();
  rtl::TestFileSystem file_system;
  file_system.WriteFile(qvx::testing::kFuzzedDatabasePath, bytes);
  const qvx::testing::DiskFileReadSummary summary =
      qvx::testing::ReadWholeDatabase(file_system, options, bytes.size());
  KORVEX_FUZZ_CHECK(!summary.endless_walk);
  const qvx::testing::DiskFileReadSummary again = qvx::testing::ReadWholeDatabase(
      file_system, options, file_system.Contents(qvx::testing::kFuzzedDatabasePath).size());
  KORVEX_FUZZ_CHECK(!again.endless_walk);
  KORVEX_FUZZ_CHECK(korvex_fuzz::RepairGivesAnErrorOrASoundFile(file_system, options, bytes.size()));
  KORVEX_FUZZ_CHECK(korvex_fuzz::RepairKeepsTheRowsOfUndamagedPages(bytes, options));
  return 0;
}
