// BLOB values of MEMORY and TEMP tables through the local BLOB stream: compressed round trips
// with every algorithm, the stored blocks read by Python's zlib and bz2, read-only streams,
// empty values, stale record copies, and values stored again in a TEMP table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/compress/compression.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/memory/temporary_database_data.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/memory/testing/memory_test_support.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::EngineErrorOf;
using testing::MemoryTableFixture;
using testing::TestCursor;

// Block size given to every BLOB field. The round trip writes 3 * 65536 + 1234 = 197842 bytes per
// value, which fills three blocks and starts a fourth. That is why the test expects a BlockCount
// of 4.
constexpr int32_t kBlockSize = 65536;

// The output depends only on the seed, so each call gives fixed, repeatable bytes. The loop can
// overshoot by one word plus a digit, and the final resize trims the result to exactly size bytes,
// possibly mid-word.
std::vector<uint8_t> SampleBytes(size_t size, unsigned seed) {
  // Text-like data: compressible but not trivially.
  std::mt19937 random(seed);
  const char* words[] = {"liner ", "piston ", "ring ", "wear ", "iron ", "ppm ", "BN ", "\n"};
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const char* word = words[random() % 8];
    out.insert(out.end(), word, word + std::strlen(word));
    if (random() % 5 == 0) out.push_back(static_cast<uint8_t>('0' + random() % 10));
  }
  out.resize(size);
  return out;
}

// ID is field 0, so fields 1 to 4 (Notes, Picture, Trace, Raw) get zlib, BZIP, PPM and no
// compression, in that order. The tests refer to the fields by these numbers, so field 1 is the
// zlib memo and field 3 is stored uncompressed.
void AddBlobFields(TQVXFieldDefs& fields) {
  AddFields(
      fields,
      {{"ID", qftInteger}, {"Notes", qftMemo}, {"Picture", qftBlob}, {"Trace", qftBlob}, {"Raw", qftBlob}});
  const TQVXCompressionAlgorithm algorithms[] = {caZlib, caBzip, caPPM, caNone};
  for (int32_t i = 0; i < 4; ++i) {
    TQVXFieldDef* def = fields.GetFieldDef(i + 1);
    def->SetBlobCompressionAlgorithm(algorithms[i]);
    def->SetBlobCompressionLevel(6);
    def->SetBlobBlockSize(kBlockSize);
  }
}

// An empty value skips WriteBuffer. SetModified(true) is required because StoreBlobStream stores
// nothing for an unmodified stream, as the read-only test shows.
void WriteValue(TQVXTableData& table, TQVXCursor& cursor, int32_t field_no,
                const std::vector<uint8_t>& bytes) {
  std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, true, field_no, bomWrite);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetModified(true);
  table.StoreBlobStream(cursor, field_no, *stream);
}

// The buffer is sized from the stream's reported size and the stream is rewound before reading. An
// empty or null value skips ReadBuffer and returns an empty vector.
std::vector<uint8_t> ReadValue(TQVXTableData& table, TQVXCursor& cursor, int32_t field_no) {
  std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, false, field_no, bomRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
  stream->SetPosition(0);
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

class MemoryBlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQVXFieldDefs fields;
    AddBlobFields(fields);
    // The table has no indexes or constraints.
    fixture_.Create("Samples", fields, TQVXIndexDefs{}, TQVXConstraintDefs{});
  }
  // An empty record: every field null, as a new record starts.
  void NewRecord(TestCursor& cursor) {
    cursor.ClearRecord();
    // The null flags occupy the first GetNullFlagsSize bytes of the record buffer. Filling them
    // with 0xFF sets every bit, so every field starts null.
    std::memset(cursor.RecordBuffer(), 0xFF, static_cast<size_t>(fixture_.Fields().GetNullFlagsSize()));
  }
  MemoryTableFixture fixture_;
};

TEST_F(MemoryBlobTest, CompressedRoundTripsAndStoredBlocksReadByPython) {
  TQVXMemoryTableData& table = fixture_.Table();
  TestCursor& cursor = fixture_.Cursor();
  NewRecord(cursor);
  fixture_.Set(cursor, "ID", 1);
  std::vector<std::vector<uint8_t>> values;
  for (int32_t field = 1; field <= 4; ++field) {
    // Seeding with the field number gives each field different content, so a value read back from
    // the wrong field would not match.
    values.push_back(SampleBytes(3 * kBlockSize + 1234, static_cast<unsigned>(field)));
    WriteValue(table, cursor, field, values.back());
  }
  ASSERT_TRUE(table.InsertRecord(cursor));
  // Clearing the buffer and refetching the current record makes the reads below go through the
  // stored record, not the buffer that was written.
  cursor.ClearRecord();
  ASSERT_EQ(table.GetRecord(cursor, gmCurrent), grOK);
  for (int32_t field = 1; field <= 4; ++field)
    EXPECT_EQ(ReadValue(table, cursor, field), values[field - 1]) << field;

  // The stored blocks of ZLIB and BZIP values, each a 20-byte header and a complete stream.
  const char* script =
      // The engine's CRC-32 runs without the usual inversions, from 0.
      "import sys, struct, zlib, bz2\n"
      "data = open(sys.argv[1], 'rb').read(); expected = open(sys.argv[2], 'rb').read()\n"
      "unpack = zlib.decompress if sys.argv[3] == 'zlib' else bz2.decompress\n"
      "out = b''; p = 0\n"
      "while p < len(data):\n"
      "    size, plain, crc, step = struct.unpack('<iiIq', data[p:p + 20])\n"
      "    block = unpack(data[p + 20:p + 20 + size])\n"
      "    assert len(block) == plain and zlib.crc32(block, 0xFFFFFFFF) ^ 0xFFFFFFFF == crc\n"
      "    out += block; p += step\n"
      "sys.exit(0 if out == expected else 1)\n";
  const std::string dir = ::testing::TempDir();
  const std::string script_path = dir + "/korvex_blob_blocks.py";
  // The temporary ofstream is closed at the end of the statement, so the script is complete on
  // disk before python3 runs it.
  std::ofstream(script_path) << script;
  for (auto [field, name] : {std::pair<int32_t, const char*>{1, "zlib"}, {2, "bz2"}}) {
    TQVXBLOBHeader header;
    TQVXValueBuffer data;
    // BLOBSize is the uncompressed length, checked against the source bytes. data holds the stored
    // blocks that the script walks header by header.
    table.GetBlobData(&cursor, field, cursor.RecordBuffer(), header, data);
    EXPECT_EQ(header.BLOBSize, static_cast<int64_t>(values[field - 1].size()));
    EXPECT_EQ(header.BlockCount, 4);
    const std::string stored_path = dir + "/korvex_blob_" + name + ".bin";
    const std::string plain_path = dir + "/korvex_blob_" + name + ".plain";
    std::ofstream(stored_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.Data()), data.Size());
    std::ofstream(plain_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values[field - 1].data()),
               static_cast<std::streamsize>(values[field - 1].size()));
    const std::string command =
        "/usr/bin/python3 " + script_path + " " + stored_path + " " + plain_path + " " + name;
    // std::system returns 0 only when the script exits 0. A failed assert or decompression error
    // in Python also gives a nonzero status.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Raw copies into another record keep the value without recompressing it.
  TQVXBLOBHeader header;
  TQVXValueBuffer data;
  table.GetBlobData(&cursor, 3, cursor.RecordBuffer(), header, data);
  // A fresh record buffer: zeroed, then with all null flags set, as NewRecord does for the cursor.
  std::vector<uint8_t> other(static_cast<size_t>(cursor.RecordBufferSize()), 0);
  std::memset(other.data(), 0xFF, static_cast<size_t>(fixture_.Fields().GetNullFlagsSize()));
  table.SetBlobData(&cursor, 3, other.data(), header, data.Data());
  // The cursor's record is saved and restored around the check, because ReadValue can only read
  // through cursor.RecordBuffer().
  std::vector<uint8_t> saved(cursor.RecordBuffer(), cursor.RecordBuffer() + cursor.RecordBufferSize());
  std::memcpy(cursor.RecordBuffer(), other.data(), other.size());
  EXPECT_EQ(ReadValue(table, cursor, 3), values[2]);
  std::memcpy(cursor.RecordBuffer(), saved.data(), saved.size());
}

TEST_F(MemoryBlobTest, ReadOnlyStreamsEmptyValuesAndStaleCopies) {
  TQVXMemoryTableData& table = fixture_.Table();
  TestCursor& cursor = fixture_.Cursor();
  NewRecord(cursor);
  const std::vector<uint8_t> first = SampleBytes(5000, 9);
  WriteValue(table, cursor, 1, first);
  ASSERT_TRUE(table.InsertRecord(cursor));

  std::unique_ptr<TQVXLocalBLOBStream> read_only = table.OpenBlob(cursor, false, 1, bomRead);
  const uint8_t byte = 1;
  // Both the message text and, below, the native error code are compared exactly.
  EXPECT_EQ(EngineErrorOf([&] { read_only->Write(&byte, 1); }).Message(),
            "Cannot write to read only stream - Native error: 10115");
  EXPECT_EQ(EngineErrorOf([&] { read_only->SetSize(1); }).NativeError(), 10116);
  table.StoreBlobStream(cursor, 1, *read_only);  // not modified: nothing stored
  read_only.reset();
  // The value is unchanged after the unmodified read-only stream was passed to StoreBlobStream.
  EXPECT_EQ(ReadValue(table, cursor, 1), first);

  // A write stream reads back what was written so far.
  std::unique_ptr<TQVXLocalBLOBStream> writing = table.OpenBlob(cursor, false, 1, bomWrite);
  writing->WriteBuffer("abc", 3);
  writing->SetPosition(0);
  char back[3] = {};
  EXPECT_EQ(writing->Read(back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  writing.reset();

  // A stale copy of the record buffer: its value was replaced and freed; the copy is refused
  // instead of reaching the value that now takes the freed entry.
  std::vector<uint8_t> stale(cursor.RecordBuffer(), cursor.RecordBuffer() + cursor.RecordBufferSize());
  const std::vector<uint8_t> second = SampleBytes(700, 10);
  WriteValue(table, cursor, 1, second);
  EXPECT_EQ(ReadValue(table, cursor, 1), second);
  EXPECT_EQ(table.BlobValues().LiveCount(), 1);
  // The valid slot is saved so it can be put back after probing with the stale copy. Both opening
  // and freeing through the stale slot must raise errors.
  std::vector<uint8_t> current(cursor.RecordBuffer(), cursor.RecordBuffer() + cursor.RecordBufferSize());
  std::memcpy(cursor.RecordBuffer(), stale.data(), stale.size());
  EXPECT_EQ(EngineErrorOf([&] { table.OpenBlob(cursor, false, 1, bomRead); }).NativeError(), 10112);
  EXPECT_EQ(EngineErrorOf([&] { table.FreeBlob(cursor.RecordBuffer(), 1); }).NativeError(), 10118);
  std::memcpy(cursor.RecordBuffer(), current.data(), current.size());

  // A value of size 0 only sets the null flag; opening it gives an empty stream.
  WriteValue(table, cursor, 1, {});
  // Field 1 is Notes, so an empty write leaves that field null.
  EXPECT_TRUE(fixture_.IsNull(cursor, "Notes"));
  EXPECT_TRUE(ReadValue(table, cursor, 1).empty());
  // Storing the empty value also freed the previous entry, leaving no live values.
  EXPECT_EQ(table.BlobValues().LiveCount(), 0);

  // Deleting the record frees its values.
  WriteValue(table, cursor, 2, first);
  // The record was already inserted, so UpdateRecord writes the new Picture value into it.
  ASSERT_TRUE(table.UpdateRecord(cursor));
  EXPECT_EQ(table.BlobValues().LiveCount(), 1);
  ASSERT_TRUE(table.DeleteRecord(cursor));
  // Deleting the record frees the Picture value (the only one live), bringing the count back to
  // zero.
  EXPECT_EQ(table.BlobValues().LiveCount(), 0);

  // A block size of 0 on field 2 makes opening a write stream fail instead of writing.
  fixture_.Table().FieldManager()->FieldDefs().GetFieldDef(2)->SetBlobBlockSize(0);
  EXPECT_EQ(EngineErrorOf([&] { table.OpenBlob(cursor, true, 2, bomWrite); }).NativeError(), 10420);
}

TEST(TemporaryBlobTest, ValuesAreAppendedAndStoringAgainAddsAnEntry) {
  TQVXTemporaryDatabaseData database;
  TQVXBaseSession session;
  database.ConnectSession(session);
  TQVXCursorOpenOptions options;
  options.DisableTempFiles = 1;
  TestCursor cursor(session, "Result", options);
  auto& table = static_cast<TQVXTemporaryTableData&>(database.GetTableData(cursor));
  TQVXFieldDefs fields;
  AddBlobFields(fields);
  // The steps run in this order: create the table, lay out the cursor, allocate buffers of the
  // cursor's DataSize, then open.
  table.CreateTable(cursor, fields, TQVXIndexDefs{}, TQVXConstraintDefs{});
  table.InitCursorLayout(cursor);
  cursor.AllocateBuffers(cursor.DataSize());
  table.OpenTable(cursor);

  const std::vector<uint8_t> first = SampleBytes(kBlockSize + 10, 3);
  const std::vector<uint8_t> second = SampleBytes(999, 4);
  WriteValue(table, cursor, 1, first);
  // after_first is the stream length once the first value is appended, and so the position where
  // the second entry begins.
  const int64_t after_first = table.BlobStream()->Size();
  WriteValue(table, cursor, 1, second);  // a second entry; the field names it
  EXPECT_GT(table.BlobStream()->Size(), after_first);
  const TQVXFieldDef& notes = *table.FieldManager()->FieldDefs().GetFieldDef(1);
  // The field's slot is a little-endian 64-bit position into the BLOB stream. It equals
  // after_first, so it names the appended second entry.
  EXPECT_EQ(rtl::LoadLEInt64(cursor.RecordBuffer() + notes.BufferOffset()), after_first);
  // These 65546-byte values span two blocks, the second holding 10 bytes.
  for (int32_t field = 2; field <= 4; ++field) WriteValue(table, cursor, field, first);
  ASSERT_TRUE(table.InsertRecord(cursor));
  cursor.ClearRecord();
  ASSERT_EQ(table.GetRecord(cursor, gmCurrent), grOK);
  EXPECT_EQ(ReadValue(table, cursor, 1), second);
  for (int32_t field = 2; field <= 4; ++field) EXPECT_EQ(ReadValue(table, cursor, field), first);

  // A slot naming a position past the stream is refused, never read.
  rtl::StoreLEInt64(cursor.RecordBuffer() + notes.BufferOffset(), table.BlobStream()->Size() + 5);
  EXPECT_EQ(EngineErrorOf([&] { table.OpenBlob(cursor, false, 1, bomRead); }).NativeError(), 10141);
  // This position lies inside the stream but leaves only 4 bytes before its end. It gives a
  // different error than a position past the end.
  rtl::StoreLEInt64(cursor.RecordBuffer() + notes.BufferOffset(), table.BlobStream()->Size() - 4);
  EXPECT_EQ(EngineErrorOf([&] { table.OpenBlob(cursor, false, 1, bomRead); }).NativeError(), 10142);
  table.CloseTable(cursor);
  // The table is closed before the session is disconnected.
  database.DisconnectSession(session);
}

}  // namespace
}  // namespace qvx
