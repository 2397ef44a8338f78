#pragma once
// TQVXHeldRowKeys: the keys of the rows a sort in memory holds, one after another in one array,
// each of KeySize bytes, made by Key from the rows in the order they arrived (row n's key at
// n * KeySize). The order the strategies sort them into is the one a temporary index over the
// same columns gives: Key's comparison (collation, case mode, nulls, descending columns), ties in
// the order the rows arrived. A view: the keys and Key stay the sorter's.

#include <cstddef>
#include <cstdint>

#include "engine/table/record_key_ref.h"

namespace qvx {

struct TQVXHeldRowKeys {
  const uint8_t* Bytes;
  size_t KeySize;
  size_t Count;
  TQVXRecordKeyRef& Key;
  int32_t SessionId;

  const uint8_t* Of(size_t row) const { return Bytes + row * KeySize; }
  // Whether row left goes before row right: by their whole keys, ties in the order they came.
  bool Before(uint32_t left, uint32_t right) const {
    const int32_t c = Key.Compare(Of(left), Of(right), false, SessionId, nullptr, nullptr);
    return c != 0 ? c < 0 : left < right;
  }
};

}  // namespace qvx
