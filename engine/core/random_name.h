#pragma once
// MakeRandomName: names for temporary tables, indexes and databases, and for the computed columns
// that have no name of their own ("Expr").

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

// The prefix followed by the decimal text of a random number below bound ("T" gives "T" and one
// to six digits). The generator is seeded once per process from the operating system's random
// bytes, so two runs do not repeat one another's names; a name may still be taken, and a caller
// that needs a free one draws again until the name is free.
std::string MakeRandomName(std::string_view prefix, uint32_t bound = 1000000);

// Restarts the one generator behind every random name from seed, so that a test sees the same
// names on every run.
void SeedRandomNames(uint32_t seed);

}  // namespace qvx
