#pragma once
// The coded columns of the vessel database and the lists through which the crew enters them.
// Each list holds its items in the order the controls show them; item 0 of the sample unit
// lists is the empty text, item 0 of the engine dialog's lists is "Select One".

#include <array>
#include <string_view>

namespace app {

// SampleData.ActualOutputUnit: "KW", "BHP" or "% MCR".
inline constexpr std::array<std::string_view, 4> kActualOutputUnitItems{"", "KW", "BHP", "% MCR"};
// SampleData.CylOilFeedRateUnit: "g/kWh" or "g/bhph".
inline constexpr std::array<std::string_view, 3> kCylOilFeedRateUnitItems{"", "g/kWh", "g/bhph"};

// SampleData.MeasuredAt, set by the radio buttons "Actual Load" and "100%MCR ".
inline constexpr std::string_view kMeasuredAtActualLoad = "ACTUALLOAD";
inline constexpr std::string_view kMeasuredAtMcr = "MCR";
// A stored MeasuredAt reads as actual load only when it is "ACTUALLOAD" in any letter case;
// every other value, the empty one included, reads as MCR.
bool IsMeasuredAtActualLoad(std::string_view measured_at);

// ShipEngine.MaxOutputUnit: the list shows "KW" and "BHP"; the stored text is the item in upper case.
inline constexpr std::array<std::string_view, 3> kMaxOutputUnitItems{"Select One", "KW", "BHP"};
// ShipEngine.PistonClearingRing: the list shows "Yes" and "No", stored as "YES" and "NO".
inline constexpr std::array<std::string_view, 3> kPistonClearingRingItems{"Select One", "Yes", "No"};

// Cylinder.TestUnit: "Y" when the engine dialog writes the unit's row, empty once the unit oils
// dialog set the unit's oil.
inline constexpr std::string_view kTestUnitCreated = "Y";
inline constexpr std::string_view kTestUnitConfigured = "";

// The six tables of a vessel database, in the order a backup copies them.
inline constexpr std::array<std::string_view, 6> kVesselTables{"ShipDetails",  "ShipEngine", "SampleData",
                                                               "MeasuredData", "Lubricant",  "Cylinder"};

}  // namespace app
