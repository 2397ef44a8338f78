/*
 * Keeps one process-wide tally, made on first use of Instance and printed by its destructor at
 * program exit. Count turns a plan text into names through StrategiesOf and adds them to the
 * counts of the "on" or "off" setting. StrategiesOf reads the plan line by line, and only lines
 * shaped as "Op(details)" count. A Subquery line gives one main name plus any flags found in its
 * details. Every other operator's details are split on ", " and each part is named by Classify,
 * which turns the operator and the part into at most one name.
 */
#pragma once
// Test support: the strategies a run of queries met, read off each query's plan text
// (plan_text.h) and counted per setting of the engine's fast-path switches, so that the
// differential tests can say which ways they took with the switches off and with them on. The
// counts of a test program are printed to stderr as one line per setting when it ends:
//   strategies off: queries=120 join_hash=3 join_merge=40 ... sort_radix=0 ...
// (every name listed, met or not; scripts/sql-differential.sh adds up the lines of its processes).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::testing {

class TPlanStrategyTally {
 public:
  // The tally of the test program.
  static TPlanStrategyTally& Instance() {
    // A function-local static, so it is destroyed at program exit, and that is when the lines are
    // printed.
    static TPlanStrategyTally tally;
    return tally;
  }
  TPlanStrategyTally(const TPlanStrategyTally&) = delete;
  TPlanStrategyTally& operator=(const TPlanStrategyTally&) = delete;
  ~TPlanStrategyTally() {
    // Index 0 holds the "off" setting and index 1 the "on" setting. A setting that counted no
    // query prints no line.
    for (int setting = 0; setting < 2; ++setting) {
      if (queries_[setting] == 0) continue;
      std::string line = std::string("strategies ") + (setting == 1 ? "on" : "off") +
                         ": queries=" + std::to_string(queries_[setting]);
      for (const std::string& name : Names()) {
        const auto found = counts_[setting].find(name);
        // Names never met print as 0. A name that StrategiesOf produced but Names lacks, such as
        // sort_ followed by an unknown way, is counted but never printed.
        line += " " + name + "=" + std::to_string(found == counts_[setting].end() ? 0 : found->second);
      }
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

  // Counts the strategies of one query's plan text, run with the fast paths on or off.
  void Count(bool fast_paths_on, const std::string& plan) {
    const int setting = fast_paths_on ? 1 : 0;
    // The query counts even when its plan yields no name.
    ++queries_[setting];
    for (const std::string& name : StrategiesOf(plan)) ++counts_[setting][name];
  }

  // The strategy names of a plan text, one per operator way taken (in text order).
  static std::vector<std::string> StrategiesOf(std::string_view plan) {
    std::vector<std::string> names;
    while (!plan.empty()) {
      const size_t end = plan.find('\n');
      std::string_view line = plan.substr(0, end);
      // Without a newline, substr takes the rest of the text and the loop ends after this line.
      plan = end == std::string_view::npos ? std::string_view() : plan.substr(end + 1);
      // The min turns an all-blank line, where find_first_not_of gives npos, into an empty line.
      line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
      const size_t open = line.find('(');
      // Testing open first keeps back() from running on an empty line.
      if (open == std::string_view::npos || line.back() != ')') continue;
      const std::string_view op = line.substr(0, open);
      // Drops the "(" and the final ")". For "Join(hash, pipelined)", open is 4, the size is 21,
      // and details is substr(5, 15), which gives "hash, pipelined".
      std::string_view details = line.substr(open + 1, line.size() - open - 2);
      if (op == "Subquery") {
        // The order matters. Both "correlated, keyed answers," and "correlated, cache," start with
        // "correlated,", so they are tested first. "uncorrelated" never starts with "correlated,",
        // so it falls through to the last two tests. Each length is its literal's own length: 26,
        // 18, 11 and 24.
        names.push_back(details.substr(0, 26) == "correlated, keyed answers," ? "subquery_keyed_answers"
                        : details.substr(0, 18) == "correlated, cache,"       ? "subquery_cache"
                        : details.substr(0, 11) == "correlated,"              ? "subquery_correlated_uncached"
                        : details.substr(0, 24) == "uncorrelated, value set," ? "subquery_value_set"
                                                                              : "subquery_uncorrelated");
        // A flag matches only where a comma stands on both sides of it, so one that is first or
        // last in the details is not counted.
        if (details.find(", streamed,") != std::string_view::npos) names.push_back("subquery_streamed");
        if (details.find(", tree kept,") != std::string_view::npos) names.push_back("subquery_tree_kept");
        if (details.find(", scope from text,") != std::string_view::npos)
          names.push_back("subquery_scope_from_text");
        if (details.find(", scope tree run,") != std::string_view::npos)
          names.push_back("subquery_scope_tree_run");
        if (details.find(", outer values held,") != std::string_view::npos)
          names.push_back("subquery_outer_values_held");
        if (details.find(", rows counted,") != std::string_view::npos)
          names.push_back("subquery_rows_counted");
        if (details.find(", rows searched,") != std::string_view::npos)
          names.push_back("subquery_rows_searched");
        // Subquery details are never split or passed to Classify.
        continue;
      }
      // Only the first part of a Table line carries the table's way, and Classify reads it only
      // when first is set.
      bool first = true;
      while (!details.empty()) {
        const size_t comma = details.find(", ");
        std::string_view part = details.substr(0, comma);
        details = comma == std::string_view::npos ? std::string_view() : details.substr(comma + 2);
        Classify(op, part, first, names);
        first = false;
      }
    }
    return names;
  }

  // Every name the tally knows, in the order it prints them.
  static const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        "join_hash",
        "join_key_probe",
        "join_merge",
        "join_nested_loop",
        "join_pipelined",
        "join_rows_read_whole",
        "join_driving_table_read_whole",
        "join_scanned_table_read_whole",
        "join_sides_in_order",
        "group_index_walk",
        "group_sorted",
        "group_in_memory",
        "group_whole_input",
        "group_search_walk",
        "group_keys_hashed",
        "sort_radix",
        "sort_number",
        "sort_key",
        "sort_index",
        "table_scan",
        "table_index",
        "table_index_union",
        "table_temporary_index",
        "table_no_rows",
        "table_rows_lent_by_key",
        "table_rows_lent_by_range",
        "comma_reordered",
        "prepared_tree_kept",
        "prepared_rows_by_key",
        "projection_table_read_whole",
        "subquery_cache",
        "subquery_streamed",
        "subquery_tree_kept",
        "subquery_outer_values_held",
        "subquery_rows_counted",
        "subquery_rows_searched",
        "subquery_correlated_uncached",
        "subquery_keyed_answers",
        "subquery_uncorrelated",
        "subquery_value_set",
        "subquery_scope_from_text",
        "subquery_scope_tree_run",
        "set_distinct_merge",
        "set_side_read_as_stored",
        "set_side_streamed",
        "set_side_rows_sorted",
        "set_all_merged_in_order",
        "distinct_in_memory",
        "top_rows_sorted",
        "top_range_rows_scanned",
    };
    return names;
  }

 private:
  // Private, so Instance alone makes the tally.
  TPlanStrategyTally() = default;

  // For example, "index union" becomes "index_union".
  static std::string Underscored(std::string_view text) {
    std::string name(text);
    for (char& c : name)
      if (c == ' ') c = '_';
    return name;
  }

  static void Classify(std::string_view op, std::string_view part, bool first,
                       std::vector<std::string>& names) {
    // Compares a prefix without reading past the end: substr clips to the part's length.
    const auto starts = [&part](std::string_view prefix) { return part.substr(0, prefix.size()) == prefix; };
    // For example, "sort: radix" gives sort_radix. Whatever follows "sort: " becomes the name.
    if (starts("sort: ")) {
      names.push_back("sort_" + std::string(part.substr(6)));
    } else if (part == "comma order reordered") {
      names.push_back("comma_reordered");
    } else if (part == "tree run again") {
      names.push_back("prepared_tree_kept");
    } else if (part == "rows by key") {
      names.push_back("prepared_rows_by_key");
    } else if (part == "keys hashed") {
      names.push_back("group_keys_hashed");
    } else if (op == "Table" && part == "rows lent by key") {
      names.push_back("table_rows_lent_by_key");
    } else if (op == "Table" && part == "rows lent by range") {
      names.push_back("table_rows_lent_by_range");
    } else if ((op == "Project" || op == "Top") && part == "table read whole") {
      names.push_back("projection_table_read_whole");
    } else if (part == "distinct in memory") {
      names.push_back("distinct_in_memory");
    } else if (op == "Top" && part == "top rows sorted") {
      names.push_back("top_rows_sorted");
    } else if (op == "Top" && part == "range rows scanned") {
      names.push_back("top_range_rows_scanned");
    } else if (op == "Join" && part == "pipelined") {
      names.push_back("join_pipelined");
    } else if (op == "Join" && part == "rows read whole") {
      names.push_back("join_rows_read_whole");
    } else if (op == "Join" && part == "driving table read whole") {
      names.push_back("join_driving_table_read_whole");
    } else if (op == "Join" && part == "scanned table read whole") {
      names.push_back("join_scanned_table_read_whole");
    } else if (op == "Join" && part == "sides in order") {
      names.push_back("join_sides_in_order");
    } else if (op == "Table" && first) {
      // The way follows the first ": ", as in "T: index on id", which gives "index on id". A part
      // without ": " gives nothing.
      const size_t colon = part.find(": ");
      if (colon == std::string_view::npos) return;
      const std::string_view way = part.substr(colon + 2);
      // "index union" is listed before "index". That ordering matters because "index" followed by
      // a space would also match "index union".
      for (const std::string_view known : {"scan", "index union", "index", "temporary index", "no rows"}) {
        // The word-boundary test keeps a longer word that merely starts with a known way from
        // matching it.
        if (way.substr(0, known.size()) == known &&
            (way.size() == known.size() || way[known.size()] == ' ')) {
          names.push_back("table_" + Underscored(known));
          break;
        }
      }
    } else if ((op == "Union" || op == "Intersect" || op == "Except") && part == "distinct merge") {
      names.push_back("set_distinct_merge");
    } else if ((op == "Union" || op == "Intersect" || op == "Except") && part == "side read as stored") {
      names.push_back("set_side_read_as_stored");
    } else if ((op == "Union" || op == "Intersect" || op == "Except") && part == "side streamed") {
      names.push_back("set_side_streamed");
    } else if ((op == "Union" || op == "Intersect" || op == "Except") && part == "side rows sorted") {
      names.push_back("set_side_rows_sorted");
    } else if (op == "Union" && part == "merged keeping all") {
      names.push_back("set_all_merged_in_order");
    } else if (op == "Join" || op == "Group") {
      // The way is the text before ": ", or the whole part. It must equal a known way exactly.
      // Join and Group share one list, so a Join part "sorted" gives join_sorted, which Names
      // lacks.
      const std::string_view way = part.substr(0, part.find(": "));
      for (const std::string_view known : {"hash", "key probe", "merge", "nested loop", "index walk",
                                           "sorted", "in memory", "whole input", "search walk"})
        if (way == known) names.push_back((op == "Join" ? "join_" : "group_") + Underscored(known));
    }
  }

  // Per setting, indexed as in the destructor: the number of times each name was met.
  std::map<std::string, int64_t> counts_[2];
  // Per setting: the queries counted, whether or not their plans gave names.
  int64_t queries_[2] = {0, 0};
};

}  // namespace qvx::testing
