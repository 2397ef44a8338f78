#pragma once
// What the seed makers share: the folder named on their command line, and the writing of one
// seed, the options byte its target reads first and then the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvex_fuzz {

// The one argument of a seed maker; without it a usage line and exit code 2.
inline std::string SeedFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    std::exit(2);
  }
  return argv[1];
}

// A seed that cannot be written stops the maker with exit code 1, so that no partial corpus
// passes for a whole one.
inline void SaveSeed(const std::string& folder, const std::string& name, uint8_t options,
                     const std::string& file) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(static_cast<char>(options));
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
    std::exit(1);
  }
  std::printf("%s: %zu bytes\n", name.c_str(), file.size() + 1);
}

}  // namespace korvex_fuzz
