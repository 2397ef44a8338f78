#include "engine/core/random_name.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace qvx {
namespace {

class RandomNameGenerator {
 public:
  RandomNameGenerator() : engine_(std::random_device{}()) {}

  // A draw from 0 to 2147483646, as the run-time library's generator gives.
  uint32_t Next() {
    std::lock_guard lock(mutex_);
    return distribution_(engine_);
  }

  void Seed(uint32_t seed) {
    std::lock_guard lock(mutex_);
    engine_.seed(seed);
    distribution_.reset();
  }

 private:
  std::mutex mutex_;
  std::mt19937 engine_;
  std::uniform_int_distribution<uint32_t> distribution_{0, 2147483646u};
};

RandomNameGenerator& Generator() {
  static RandomNameGenerator generator;  // seeded on first use, once per process
  return generator;
}

}  // namespace

std::string MakeRandomName(std::string_view prefix) {
  std::string name(prefix);
  name += std::to_string(Generator().Next() % 1000000u);
  return name;
}

void SeedRandomNames(uint32_t seed) {
  Generator().Seed(seed);
}

}  // namespace qvx
