#pragma once
// The rows of the disk table benchmark: samples of a 24-column table shaped like the system's
// own sample data (integers, doubles, dates, short codes and longer texts), made from a fixed
// seed so that every run and both sides store the same values.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace korvex_bench {

struct SampleRow {
  int32_t sample_id;  // unique key
  int32_t engine_id;
  int32_t sample_date;   // day number
  int32_t received_day;  // date and time: day number and milliseconds
  int32_t received_ms;
  int32_t running_hours;
  double engine_speed;
  double actual_output;
  std::string output_unit;  // "KW", "BHP", "% MCR"
  double fuel_sulphur;
  double fuel_viscosity;
  double scavenge_temperature;
  double scavenge_pressure;
  double feed_rate;
  std::string feed_rate_unit;  // "g/kWh", "g/bhph"
  double oil_consumption;
  std::string measured_at;    // "ACTUALLOAD", "MCR"
  std::string cleaning_ring;  // "YES", "NO"
  std::string lubricator_type;
  std::string oil_name;
  int16_t unit_count;
  double iron;
  double bn;
  double water;
  std::string remarks;  // 0 to 110 characters
};

inline constexpr int kSampleColumns = 24;

// rows samples with the keys 1..rows in an order shuffled by seed.
inline std::vector<SampleRow> MakeSampleRows(int32_t rows, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> ids(static_cast<size_t>(rows));
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), random);
  static const char* const kUnits[] = {"KW", "BHP", "% MCR"};
  static const char* const kFeedUnits[] = {"g/kWh", "g/bhph"};
  static const char* const kLubricators[] = {"LOAD,RPM~Alpha adaptive", "SULPHUR~Pulse feed",
                                             "MEP~Mechanical", "LOAD,SULPHUR,RPM~Electronic"};
  static const char* const kOils[] = {"Korvex Cl 70", "Tern Special HT 100", "Axenor S6", "Pelora 570"};
  static const char kWords[] = "liner wear ring groove deposits scuffing clover leaf port polished ";
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<SampleRow> out;
  out.reserve(ids.size());
  for (int32_t id : ids) {
    SampleRow row;
    row.sample_id = id;
    row.engine_id = 1 + id % 4;
    row.sample_date = 738000 + id / 8;
    row.received_day = row.sample_date + 3;
    row.received_ms = static_cast<int32_t>(random() % 86400000u);
    row.running_hours = 20000 + id * 3;
    row.engine_speed = 70 + 30 * unit(random);
    row.actual_output = 8000 + 12000 * unit(random);
    row.output_unit = kUnits[id % 3];
    row.fuel_sulphur = 0.1 + 3 * unit(random);
    row.fuel_viscosity = 180 + 200 * unit(random);
    row.scavenge_temperature = 35 + 10 * unit(random);
    row.scavenge_pressure = 1.5 + 2 * unit(random);
    row.feed_rate = 0.6 + 0.8 * unit(random);
    row.feed_rate_unit = kFeedUnits[id % 2];
    row.oil_consumption = 20 + 60 * unit(random);
    row.measured_at = id % 5 == 0 ? "MCR" : "ACTUALLOAD";
    row.cleaning_ring = id % 7 == 0 ? "NO" : "YES";
    row.lubricator_type = kLubricators[id % 4];
    row.oil_name = kOils[id % 4];
    row.unit_count = static_cast<int16_t>(5 + id % 8);
    row.iron = 5 + 200 * unit(random);
    row.bn = 5 + 60 * unit(random);
    row.water = 0.1 + 2 * unit(random);
    const size_t length = random() % 111;
    const size_t from = random() % (sizeof kWords - 1);
    for (size_t i = 0; i < length; ++i) row.remarks += kWords[(from + i) % (sizeof kWords - 1)];
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace korvex_bench
