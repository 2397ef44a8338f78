#pragma once
// The "ShipData" rows the query benchmarks read on both sides: 10,000 samples of 4 engines, not
// entered in date order, with 8 measured units each, written into the engine's SampleData and
// MeasuredData tables and into the same tables of an SQLite database.

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/data/field.h"
#include "platform/data/field_types.h"

namespace korvex_bench {

constexpr int kGoalSamples = 10000;
constexpr int kGoalUnitsPerSample = 8;
constexpr int kGoalEngines = 4;

inline int GoalEngineOf(int sample) {
  return 1 + sample % kGoalEngines;
}
// The day runs backwards through each block of 28 samples.
inline int GoalDayOf(int sample) {
  return 1 + (sample * 11) % 28;
}
inline int GoalMonthOf(int sample) {
  return 1 + (sample / 28) % 12;
}
inline int GoalYearOf(int sample) {
  return 2000 + sample / (28 * 12);
}
inline double GoalIronOf(int sample, int unit) {
  return (sample * 7 + unit * 13) % 200 + 0.25;
}

// The sample's date as the engine reads it (month/day/year) and as SQLite orders it (ISO).
inline std::string GoalDateText(int sample) {
  return std::to_string(GoalMonthOf(sample)) + "/" + std::to_string(GoalDayOf(sample)) + "/" +
         std::to_string(GoalYearOf(sample));
}
inline std::string GoalDateIso(int sample) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", GoalYearOf(sample), GoalMonthOf(sample),
                GoalDayOf(sample));
  return text;
}

// Fills the SampleData (SampleID, EngineID, Port, DateSampled, EngineRunningHours) and
// MeasuredData (SampleID, UnitNo, Iron, Bn) tables of the open database in one transaction; an
// auto-increment SampleID numbers itself.
inline void FillGoalRows(qvx::TQVXDatabase& db) {
  qvx::TQVXTable samples;
  samples.SetDatabaseName(db.DatabaseName());
  samples.SetTableName("SampleData");
  samples.Open();
  qvx::TQVXTable measured;
  measured.SetDatabaseName(db.DatabaseName());
  measured.SetTableName("MeasuredData");
  measured.Open();
  const bool numbers_itself = samples.Fields()[0].DataType() == data::ftAutoInc;
  db.StartTransaction();
  for (int s = 1; s <= kGoalSamples; ++s) {
    samples.Insert();
    if (!numbers_itself) samples.Fields()[0].SetAsInteger(s);
    samples.Fields()[1].SetAsInteger(GoalEngineOf(s));
    samples.Fields()[2].SetAsString("ROTTERDAM");
    samples.Fields()[3].SetAsString(GoalDateText(s));
    samples.Fields()[4].SetAsFloat(s * 10.0);
    samples.Post();
    for (int unit = 1; unit <= kGoalUnitsPerSample; ++unit) {
      measured.Insert();
      measured.Fields()[0].SetAsInteger(s);
      measured.Fields()[1].SetAsInteger(unit);
      measured.Fields()[2].SetAsFloat(GoalIronOf(s, unit));
      measured.Fields()[3].SetAsFloat(70.0);
      measured.Post();
    }
  }
  db.Commit(true);
}

// Creates SampleData and MeasuredData with their indexes in the SQLite database and fills them
// with the same rows in one transaction.
inline void FillGoalRows(sqlite3* db) {
  Exec(
      db,
      "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Port TEXT, DateSampled TEXT, "
      "EngineRunningHours REAL)");
  Exec(db, "CREATE UNIQUE INDEX ByEngineHours ON SampleData (EngineID, EngineRunningHours)");
  Exec(db, "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, Iron REAL, Bn REAL)");
  Exec(db, "CREATE UNIQUE INDEX BySampleUnit ON MeasuredData (SampleID, UnitNo)");
  Exec(db, "BEGIN");
  sqlite3_stmt* sample = nullptr;
  sqlite3_stmt* measure = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO SampleData VALUES (?, ?, 'ROTTERDAM', ?, ?)", -1, &sample, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO MeasuredData VALUES (?, ?, ?, 70.0)", -1, &measure, nullptr);
  for (int s = 1; s <= kGoalSamples; ++s) {
    const std::string date = GoalDateIso(s);
    sqlite3_bind_int(sample, 1, s);
    sqlite3_bind_int(sample, 2, GoalEngineOf(s));
    sqlite3_bind_text(sample, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(sample, 4, s * 10.0);
    sqlite3_step(sample);
    sqlite3_reset(sample);
    for (int unit = 1; unit <= kGoalUnitsPerSample; ++unit) {
      sqlite3_bind_int(measure, 1, s);
      sqlite3_bind_int(measure, 2, unit);
      sqlite3_bind_double(measure, 3, GoalIronOf(s, unit));
      sqlite3_step(measure);
      sqlite3_reset(measure);
    }
  }
  sqlite3_finalize(sample);
  sqlite3_finalize(measure);
  Exec(db, "COMMIT");
}

}  // namespace korvex_bench
