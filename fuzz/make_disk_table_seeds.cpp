// Writes the seed inputs of the disk_table_file target: small valid database files with one
// table (indexes, rows with null, small and large BLOBs, a deleted row), plain and encrypted,
// single- and multi-user, each after the options byte the target reads. Run once by hand; its
// output is kept in fuzz/corpus/disk_table_file/.
//
//   make_disk_table_seeds <folder>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/disk/testing/disk_file_fuzz_support.h"

namespace {

void Save(const std::string& folder, const std::string& name, const qvx::testing::DiskFileOptions& options) {
  const std::string file = qvx::testing::MakeSmallTableDatabase(options);
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(static_cast<char>(options.ToByte()));
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
    std::exit(1);
  }
  std::printf("%s: %zu bytes\n", name.c_str(), file.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  Save(folder, "table_256", {false, false, 256});
  Save(folder, "table_256_shared", {false, true, 256});
  Save(folder, "table_256_encrypted", {true, false, 256});
  return 0;
}
