// Writes the seed inputs of the disk_table_file target: small valid database files with one
// table (indexes, rows with null, small and large BLOBs, a deleted row), plain and encrypted,
// single- and multi-user, each after the options byte the target reads. Run once by hand; its
// output is kept in fuzz/corpus/disk_table_file/.
//
//   make_disk_table_seeds <folder>

#include <string>

#include "engine/disk/testing/disk_file_fuzz_support.h"
#include "fuzz/seed_files.h"

namespace {

void Save(const std::string& folder, const std::string& name, const qvx::testing::DiskFileOptions& options) {
  korvex_fuzz::SaveSeed(folder, name, options.ToByte(), qvx::testing::MakeSmallTableDatabase(options));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = korvex_fuzz::SeedFolder(argc, argv);
  Save(folder, "table_256", {false, false, 256});
  Save(folder, "table_256_shared", {false, true, 256});
  Save(folder, "table_256_encrypted", {true, false, 256});
  return 0;
}
