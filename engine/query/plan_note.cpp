/*
 * Turns a cursor's last search into a short phrase for the plan text. The phrase is "no rows" when
 * the search was empty and "scan" when it used no index. Otherwise it names the index found by
 * object id, or "temporary index" when that name starts with the temporary prefix. Then comes
 * "range", the key columns the bounds covered, and the bounds' comparison signs. An id not among
 * the given definitions prints as its number alone.
 */
#include "engine/query/plan_note.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/schema/index_def.h"
#include "engine/schema/scan_condition_kind.h"

namespace qvx {

namespace {

// Any kind not listed, 0 included, gives "", which leaves only the space the caller adds.
const char* KindText(uint8_t kind) {
  switch (kind) {
    case sckEqual:
      return "=";
    case sckLess:
      return "<";
    case sckGreater:
      return ">";
    case sckLessOrEqual:
      return "<=";
    case sckGreaterOrEqual:
      return ">=";
    default:
      return "";
  }
}

void AppendColumns(std::string& text, const TQVXIndexDef& index, int32_t count) {
  for (int32_t i = 0; i < count && i < index.GetColumnCount(); ++i) {
    if (i > 0) text += ";";
    text += index.GetColumn(i)->FieldName();
  }
}

}  // namespace

std::string SearchText(const TQVXSearchNote& note, const TQVXIndexDefs& indexes) {
  if (note.Empty) return "no rows";
  if (note.IndexID < 0) return "scan";
  const TQVXIndexDef* index = nullptr;
  for (int32_t i = 0; i < indexes.GetCount() && index == nullptr; ++i)
    if (indexes.GetIndexDef(i)->ObjectID() == note.IndexID) index = indexes.GetIndexDef(i);
  if (index == nullptr) return "index #" + std::to_string(note.IndexID);
  // A temporary index (an order the statement asked for) has a drawn name.
  static constexpr std::string_view kTemporary = "TEMPORARY_INDEX_";
  const bool temporary = index->Name().compare(0, kTemporary.size(), kTemporary) == 0;
  std::string text = (temporary ? std::string("temporary index") : "index " + index->Name()) + " range ";
  // The longer bound decides how many key columns are named; e.g. a start on 2 fields and a stop
  // on 1 names the first two, joined by ";".
  const int32_t columns = std::max(note.StartFieldCount, note.StopFieldCount);
  AppendColumns(text, *index, columns);
  if (note.StartKind != 0) text += std::string(" ") + KindText(note.StartKind);
  // Two equalities would print "= =", so the stop sign is dropped. A start and a stop print as ">
  // .. <", and a stop alone follows a single space.
  if (note.StopKind != 0 && !(note.StartKind == sckEqual && note.StopKind == sckEqual))
    text += std::string(note.StartKind != 0 ? " .. " : " ") + KindText(note.StopKind);
  return text;
}

}  // namespace qvx
