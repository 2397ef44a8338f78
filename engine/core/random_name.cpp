/*
 * Hands out random decimal names from one process-wide generator. Generator() builds it on its
 * first call and seeds it through rtl::DrawSeed; a function-local static is constructed once, even
 * when threads race to it. MakeRandomName appends one draw below bound to the prefix, and
 * SeedRandomNames restarts that same generator.
 */
#include "engine/core/random_name.h"

#include <cstdint>
#include <mutex>

#include "platform/rtl/file_system.h"
#include "platform/rtl/random_generator.h"

namespace qvx {
namespace {

class RandomNameGenerator {
 public:
  RandomNameGenerator() : random_(rtl::DrawSeed(rtl::PosixFileSystem())) {}

  uint32_t Below(uint32_t bound) {
    // The generator's state changes on every draw, so calls from several threads are serialized.
    std::lock_guard lock(mutex_);
    return random_.Below(bound);
  }

  void Seed(uint32_t seed) {
    std::lock_guard lock(mutex_);
    random_.Seed(seed);
  }

 private:
  std::mutex mutex_;
  rtl::MinStdRandom random_;
};

RandomNameGenerator& Generator() {
  static RandomNameGenerator generator;  // seeded on first use, once per process
  return generator;
}

}  // namespace

std::string MakeRandomName(std::string_view prefix, uint32_t bound) {
  std::string name(prefix);
  name += std::to_string(Generator().Below(bound));
  return name;
}

void SeedRandomNames(uint32_t seed) {
  Generator().Seed(seed);
}

}  // namespace qvx
