#pragma once
// The number of cells a series formula names, for the point counts of its SERIES record: the
// cells of every reference and area in the tokens, added up (a union counts each part).

#include <cstdint>
#include <optional>
#include <span>

namespace workbook {

// Nothing when the tokens hold anything but references, areas, unions and parentheses (a name,
// a function, a constant), whose cells the tokens alone do not tell; 0 for no tokens.
std::optional<int64_t> CountReferencedCells(std::span<const uint8_t> tokens);

}  // namespace workbook
