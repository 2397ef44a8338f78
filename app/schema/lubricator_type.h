#pragma once
// ShipEngine.LubricatorType: four flags and a detail text in one column.
//
// Written as "LOAD" or nothing, ",", "SULPHUR" or nothing, ",", "RPM" or nothing, ",", "MEP" or
// nothing, then "~" and the trimmed detail: a load- and sulphur-dependent lubricator with the
// detail ALPHA is LOAD,SULPHUR,,~ALPHA; one with no flag and no detail is ",,,~". The detail
// keeps its letter case. Read back, a flag is set when its word stands anywhere in the text, and
// the detail is at most 20 characters after the first "~" (none without a "~"), so a longer
// detail is stored whole but reads back cut.

#include <string>
#include <string_view>

namespace app {

struct TLubricatorType {
  bool LoadDependent = false;
  bool SulphurDependent = false;
  bool RpmDependent = false;
  bool MepDependent = false;
  std::string Detail;

  bool operator==(const TLubricatorType&) const = default;
};

// Characters of the detail that a reader takes.
inline constexpr size_t kLubricatorDetailLength = 20;

std::string EncodeLubricatorType(const TLubricatorType& type);
TLubricatorType DecodeLubricatorType(std::string_view text);

}  // namespace app
