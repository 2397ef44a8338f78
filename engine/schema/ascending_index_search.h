#pragma once
// FindAscendingIndexForFields: the search of TQVXIndexDefs::FindIndexForFields for an order of
// fields each ascending ("ASC") and case-sensitive where text ("CASE"), the fields named in place
// by their table names: a join asks it of each table it may read by key, where making the lists
// of texts the general search takes cost more than the search. The rules are the general
// search's (index_defs.cpp holds both): a temporary index of another session is skipped, and so
// is a column that keeps fewer bytes of a text field than an order needs; a field that
// field_defs does not hold counts as a field of no text type. The ObjectID of the first index
// whose leading columns serve, -1 when none does.

#include <cstdint>
#include <span>
#include <string_view>

namespace qvx {

class TQVXFieldDefs;
class TQVXIndexDefs;

int32_t FindAscendingIndexForFields(const TQVXIndexDefs& indexes,
                                    std::span<const std::string_view> field_names, int32_t session_id,
                                    const TQVXFieldDefs* field_defs);

}  // namespace qvx
