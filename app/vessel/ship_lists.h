#pragma once
// The lists the forms offer: the engines by designation, the cylinder oils by name and the stored
// samples newest first, each item with the identifier it stands for. Each list is read by a query
// of its own on the database known by that name ("ShipData").

#include <cstdint>
#include <string>
#include <vector>

namespace app::vessel {

struct TEngineItem {
  std::string EngineDesignation;
  int32_t EngineID = 0;
};
// Every engine, ordered by designation.
std::vector<TEngineItem> EngineItems(const std::string& database_name);

struct TOilItem {
  std::string ProductName;
  int32_t ProductID = 0;
};
// Every cylinder oil, ordered by name.
std::vector<TOilItem> OilItems(const std::string& database_name);

struct TSampleItem {
  int32_t SampleID = 0;
  std::string EngineDesignation;
  // The date as the database's text gives it.
  std::string DateSampled;
};
// Every sample of an engine still on file, newest DateSampled first.
std::vector<TSampleItem> SampleItems(const std::string& database_name);

}  // namespace app::vessel
