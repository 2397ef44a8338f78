/*
 * Turns a base table's search note into the plan's text: SearchIndexNames finds the walked index
 * by object id and takes its name and leading key columns, and SearchText builds the phrase from
 * the note and those names, given directly or looked up first.
 */
#include "engine/executor/plan_note.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/schema/index_def.h"
#include "engine/schema/scan_condition_kind.h"

namespace qvx {

namespace {

// Any other kind gives an empty string, so the text ends with a bare space.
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

}  // namespace

TQVXSearchIndexNames SearchIndexNames(const TQVXSearchNote& note, const TQVXIndexDefs& indexes) {
  TQVXSearchIndexNames names;
  // An empty search or one without an index id leaves Found false.
  if (note.Empty || note.IndexID < 0) return names;
  const TQVXIndexDef* index = nullptr;
  // Linear search by object id, stopping at the first match.
  for (int32_t i = 0; i < indexes.GetCount() && index == nullptr; ++i)
    if (indexes.GetIndexDef(i)->ObjectID() == note.IndexID) index = indexes.GetIndexDef(i);
  if (index == nullptr) return names;
  names.Found = true;
  // A temporary index (an order the statement asked for) has a drawn name.
  static constexpr std::string_view kTemporary = "TEMPORARY_INDEX_";
  // A name starting with the temporary prefix is shown only as temporary, its name left empty.
  names.Temporary = index->Name().compare(0, kTemporary.size(), kTemporary) == 0;
  if (!names.Temporary) names.Name = index->Name();
  // As many columns as the longer of the start and stop keys, capped by the index's own: start 2,
  // stop 1 gives the first two joined by ";".
  const int32_t columns = std::max(note.StartFieldCount, note.StopFieldCount);
  for (int32_t i = 0; i < columns && i < index->GetColumnCount(); ++i) {
    if (i > 0) names.Columns += ";";
    names.Columns += index->GetColumn(i)->FieldName();
  }
  return names;
}

std::string SearchText(const TQVXSearchNote& note, const TQVXSearchIndexNames& index) {
  if (note.Empty) return "no rows";
  // The checks run in order, so an empty note shows "no rows" even with walks noted.
  if (note.UnionWalks > 0) return "index union of " + std::to_string(note.UnionWalks) + " walks";
  if (note.IndexID < 0) return "scan";
  // An index the definitions lack is shown by its id alone.
  if (!index.Found) return "index #" + std::to_string(note.IndexID);
  std::string text = (index.Temporary ? std::string("temporary index") : "index " + index.Name) + " range ";
  text += index.Columns;
  if (note.StartKind != 0) text += std::string(" ") + KindText(note.StartKind);
  // An equal start and stop is shown once: both sckEqual on EngineID gives "index ByEngine range
  // EngineID =", while >= and < give "... >= .. <".
  if (note.StopKind != 0 && !(note.StartKind == sckEqual && note.StopKind == sckEqual))
    text += std::string(note.StartKind != 0 ? " .. " : " ") + KindText(note.StopKind);
  return text;
}

std::string SearchText(const TQVXSearchNote& note, const TQVXIndexDefs& indexes) {
  return SearchText(note, SearchIndexNames(note, indexes));
}

}  // namespace qvx
