/*
 * Compares a stored MeasuredAt with kMeasuredAtActualLoad. Only ASCII lower-case letters are
 * raised, and any length difference fails at once.
 */
#include "app/schema/vocabularies.h"

#include <cstddef>

namespace app {

bool IsMeasuredAtActualLoad(std::string_view measured_at) {
  if (measured_at.size() != kMeasuredAtActualLoad.size()) return false;
  for (size_t i = 0; i < measured_at.size(); ++i) {
    char c = measured_at[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kMeasuredAtActualLoad[i]) return false;
  }
  return true;
}

}  // namespace app
