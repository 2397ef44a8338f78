// BLOB values of any table engine read whole, for conditions that compare memo and BLOB
// columns: the stored bytes come from the engine and are decompressed here.

#include <limits>
#include <string>

#include "engine/compress/compressed_blob_stream.h"
#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"

namespace qvx {

std::string TQVXTableData::ReadBlobValue(TQVXCursor* cursor, int32_t field_no, const uint8_t* buffer) {
  const TQVXFieldDefs& fields = FieldManager()->FieldDefs();
  if (field_no < 0 || field_no >= fields.GetCount()) {
    throw EQVXException(30613, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, fields.GetCount()});
  }
  if (buffer == nullptr || IsFieldNull(buffer, field_no)) return {};
  TQVXBLOBHeader header;
  TQVXValueBuffer data;
  GetBlobData(cursor, field_no, buffer, header, data);
  // Both sizes come from storage: they are checked before anything is allocated for them.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  if (header.BLOBSize < 0 || header.BLOBSize > kLimit || header.StoredSize < 0 ||
      header.StoredSize > data.Size()) {
    throw EQVXException(30614, "Invalid blob field size");
  }
  if (header.BLOBSize == 0) return {};
  const TQVXFieldDef& def = *fields.GetFieldDef(field_no);
  TQVXMemoryStream stored;
  stored.WriteBuffer(data.Data(), static_cast<int32_t>(header.StoredSize));
  stored.Seek(0, rtl::soBeginning);
  TQVXBLOBDescriptor descriptor;
  descriptor.BlockCount = header.BlockCount;
  descriptor.BLOBSize = header.BLOBSize;
  descriptor.BlockSize = def.BlobBlockSize();
  descriptor.Algorithm = static_cast<TQVXCompressionAlgorithm>(def.BlobCompressionAlgorithm());
  descriptor.Level = def.BlobCompressionLevel();
  TQVXCompressedBLOBStream value(stored, descriptor, false);
  std::string bytes(static_cast<size_t>(header.BLOBSize), '\0');
  value.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

}  // namespace qvx
