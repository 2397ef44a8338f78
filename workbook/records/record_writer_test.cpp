/*
 * Tests TRecordWriter against a TXLSStream that writes into an in-memory target, then reads the
 * workbook stream back and splits it into records to check their sizes, ids and joined bodies. The
 * fixture's Open rebuilds the writer and stream for each case, Bytes flushes and reads everything
 * written, and Pieces walks the 4-byte headers (id, then length, both little-endian). The cases
 * cover CONTINUE splitting at 8224 bytes for BIFF8 and 2080 for BIFF5, values and characters at a
 * piece end, surrogate pairs, refused records, string forms and patches to bytes already flushed.
 */
#include "workbook/records/record_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/xls_stream.h"

namespace workbook {
namespace {

// One record read back from the output: its id and its body without the 4-byte header.
struct Piece {
  uint16_t id;
  std::vector<uint8_t> body;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Lets gtest print a Piece in failure messages as its id in hex and its body size, not every byte.
std::ostream& operator<<(std::ostream& out, const Piece& p) {
  return out << "{0x" << std::hex << p.id << std::dec << ", " << p.body.size() << " bytes}";
}

// Bytes that change from one position to the next, so a byte the writer moves, loses or repeats
// changes the comparison.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
  return bytes;
}

// A record writer over the workbook stream of a document built in memory.
class RecordWriterTest : public ::testing::Test {
 protected:
  // The old writer is dropped before the stream is abandoned, because it was built over stream_.
  // With a target stream set, OpenWrite needs no file name, and for Excel 5 and later the output
  // goes into a workbook stream of an in-memory compound document.
  TRecordWriter& Open(TExcelVersion version = xvExcel97) {
    writer_.reset();
    stream_.Abandon();
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", version);
    writer_ = std::make_unique<TRecordWriter>(stream_);
    return *writer_;
  }
  // Everything written, read back through the stream.
  std::vector<uint8_t> Bytes() {
    // The writer's buffered bytes must reach the stream before they can be read back.
    writer_->Flush();
    // Origin 2 seeks from the end, so end is the number of bytes in the stream.
    const int64_t end = stream_.Seek(0, 2);
    stream_.Seek(0, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    EXPECT_EQ(stream_.Read(bytes.data(), static_cast<int32_t>(bytes.size())), end);
    // The stream is left at the end again, so writing after this call appends rather than
    // overwrites.
    stream_.Seek(0, 2);
    return bytes;
  }
  // The records of the output; their lengths must add up to it exactly.
  std::vector<Piece> Pieces() {
    const std::vector<uint8_t> bytes = Bytes();
    std::vector<Piece> pieces;
    size_t at = 0;
    // A header whose body would run past the end stops the walk, and the check after the loop then
    // reports the leftover bytes.
    while (at + 4 <= bytes.size()) {
      const uint16_t length = rtl::LoadLE16(&bytes[at + 2]);
      if (at + 4 + length > bytes.size()) break;
      pieces.push_back(
          {rtl::LoadLE16(&bytes[at]), {bytes.begin() + at + 4, bytes.begin() + at + 4 + length}});
      at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size()) << "record lengths do not add up to the bytes written";
    return pieces;
  }
  static std::vector<size_t> Sizes(const std::vector<Piece>& pieces) {
    std::vector<size_t> sizes;
    for (const Piece& p : pieces) sizes.push_back(p.body.size());
    return sizes;
  }

  rtl::TMemoryStream target_;
  TXLSStream stream_;
  std::unique_ptr<TRecordWriter> writer_;
};

TEST_F(RecordWriterTest, ContinuableRecordsFillEachPieceToTheLimit) {
  struct Case {
    size_t body;
    size_t chunk;  // written in chunks of this size
    std::vector<size_t> pieces;
  };
  // Each piece holds at most 8224 body bytes whatever the chunk size. For example, 20000 bytes
  // written in chunks of 3000 come out as 8224 + 8224 + 3552.
  const Case cases[] = {
      {5, 5, {5}},
      {8224, 8224, {8224}},
      {8224, 1000, {8224}},
      {8225, 8225, {8224, 1}},
      {8225, 7, {8224, 1}},
      {16448, 16448, {8224, 8224}},
      {20000, 3000, {8224, 8224, 3552}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    TRecordWriter& writer = Open();
    const std::vector<uint8_t> body = Pattern(c.body);
    writer.BeginContinuable(0x00EB);
    for (size_t done = 0; done < body.size(); done += c.chunk) {
      writer.Bytes(body.data() + done, std::min(c.chunk, body.size() - done));
    }
    writer.Finish();
    const std::vector<Piece> pieces = Pieces();
    EXPECT_EQ(Sizes(pieces), c.pieces);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The first piece keeps the record's id and every later one is a CONTINUE.
      EXPECT_EQ(pieces[i].id, i == 0 ? 0x00EB : kIdContinue);
      joined.insert(joined.end(), pieces[i].body.begin(), pieces[i].body.end());
    }
    EXPECT_EQ(joined, body);
  }
}

TEST_F(RecordWriterTest, ValuesAtAPieceEndGoOnInTheNextPiece) {
  TRecordWriter& writer = Open();
  writer.BeginContinuable(0x00EB);
  // 8222 of 8224 bytes leave room for 2, so the DWord is split and its two low bytes end the first
  // piece.
  writer.Zeros(8222);
  EXPECT_EQ(writer.Room(), 2);
  writer.DWord(0xAABBCCDD).Word(0x1122).CellArea(0x00020001, 0x00040003);
  writer.Finish();
  const std::vector<Piece> pieces = Pieces();
  ASSERT_EQ(Sizes(pieces), (std::vector<size_t>{8224, 12}));
  EXPECT_EQ(pieces[0].body[8222], 0xDD);
  EXPECT_EQ(pieces[0].body[8223], 0xCC);
  // The second piece holds the DWord's two high bytes, the Word's 2 bytes and CellArea's two
  // little-endian dwords: 2 + 2 + 8 = 12.
  EXPECT_EQ(pieces[1].body, (std::vector<uint8_t>{0xBB, 0xAA, 0x22, 0x11, 1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST_F(RecordWriterTest, CharactersContinueWithTheirOptionByteAndAreNeverCut) {
  struct Case {
    size_t before;  // body bytes written ahead of the text
    size_t text;    // bytes of the text
    bool wide;
    std::vector<size_t> pieces;
  };
  // Wide characters are never split, so an odd room wastes a byte, and each CONTINUE starts with
  // an option byte (1 for wide, 0 for 8-bit). For 20000 wide bytes from 0, the first piece takes
  // 8224. The next takes 1 + 8222, because its room of 8223 is odd. The last takes 1 + 3554, the
  // remaining 20000 − 8224 − 8222 bytes.
  const Case cases[] = {
      {8214, 10, true, {8224}},                      // fits exactly: no CONTINUE
      {8215, 10, true, {8223, 1 + 2}},               // odd room: its last byte stays unused
      {8215, 10, false, {8224, 1 + 1}},              // 8-bit characters fill the piece
      {0, 20000, true, {8224, 1 + 8222, 1 + 3554}},  // each CONTINUE has an odd room left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " " << c.text << " " << c.wide);
    TRecordWriter& writer = Open();
    const std::vector<uint8_t> text = Pattern(c.text);
    writer.BeginContinuable(kIdSst);
    writer.Zeros(c.before);
    writer.Characters({reinterpret_cast<const char*>(text.data()), text.size()}, c.wide);
    writer.Finish();
    const std::vector<Piece> pieces = Pieces();
    EXPECT_EQ(Sizes(pieces), c.pieces);
    // The first piece carries the text straight after the leading bytes; only CONTINUE pieces
    // begin with an option byte, which is stripped here.
    std::vector<uint8_t> joined(pieces[0].body.begin() + static_cast<std::ptrdiff_t>(c.before),
                                pieces[0].body.end());
    for (size_t i = 1; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].body[0], c.wide ? 1 : 0);
      joined.insert(joined.end(), pieces[i].body.begin() + 1, pieces[i].body.end());
    }
    EXPECT_EQ(joined, text);
  }
}

// A character outside the basic plane is two UTF-16 units; readers decode each piece on its
// own, so the pair must never be split between two pieces.
TEST_F(RecordWriterTest, CharactersKeepASurrogatePairInOnePiece) {
  const std::u16string pair = u"\U0001F6E2";
  // 8214 bytes ahead leave room for 5 characters in the first piece.
  for (size_t at = 2; at <= 7; ++at) {
    SCOPED_TRACE(at);
    std::u16string text(10, u'\u03A9');
    text.replace(at, 1, pair);
    TRecordWriter& writer = Open();
    writer.BeginContinuable(kIdSst);
    writer.Zeros(8214);
    writer.Characters({reinterpret_cast<const char*>(text.data()), 2 * text.size()}, true);
    writer.Finish();
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    // The pair at the 5th and 6th character would straddle the pieces: it goes on whole.
    const size_t first_units = at == 4 ? 4 : 5;
    EXPECT_EQ(pieces[0].body.size(), 8214 + 2 * first_units);
    EXPECT_EQ(pieces[1].body[0], 1);
    std::u16string joined;
    // Both loops read 16-bit units two bytes at a time; the second starts at 1 to skip the option
    // byte.
    for (size_t i = 8214; i + 1 < pieces[0].body.size(); i += 2) joined += rtl::LoadLE16(&pieces[0].body[i]);
    for (size_t i = 1; i + 1 < pieces[1].body.size(); i += 2) joined += rtl::LoadLE16(&pieces[1].body[i]);
    EXPECT_EQ(joined, text);
  }
}

TEST_F(RecordWriterTest, WholeRecordsContinueAtTheVersionsRecordSize) {
  const std::vector<uint8_t> body = Pattern(20000);
  TRecordWriter& biff8 = Open(xvExcel97);
  biff8.Record(kIdSst, body);
  biff8.Record(kIdEof, {});
  biff8.WordRecord(kIdCodePage, 1200);
  // 20000 bytes split as 8224, 8224 and 3552; EOF has an empty body and the code page record a
  // 2-byte word.
  EXPECT_EQ(Sizes(Pieces()), (std::vector<size_t>{8224, 8224, 3552, 0, 2}));

  // BIFF5 pieces hold at most 2080 bytes: 9 × 2080 = 18720, which leaves 20000 − 18720 = 1280 for
  // the last.
  std::vector<size_t> biff5(9, 2080);
  biff5.push_back(1280);
  TRecordWriter& old = Open(xvExcel50);
  old.Record(kIdSst, body);
  EXPECT_EQ(Sizes(Pieces()), biff5);
}

TEST_F(RecordWriterTest, PlainRecordsNeverContinue) {
  TRecordWriter& writer = Open();
  writer.WordRecord(kIdCodePage, 1200);
  writer.Begin(kIdMergedCells);
  // 8220 bytes plus the first DWord reach exactly 8224; the second DWord would make 8228.
  writer.Zeros(8220);
  try {
    writer.DWord(1).DWord(2);
    ADD_FAILURE() << "a record longer than 8224 bytes was written";
  } catch (const rtl::ERangeError& error) {
    EXPECT_EQ(error.Message(), "Record 00E5 longer than 8224 bytes");
  }
  // Nothing of the refused record remains, and the writer goes on.
  writer.WordRecord(kIdDsf, 0);
  // 1200 is 0x04B0, stored low byte first.
  EXPECT_EQ(Pieces(), (std::vector<Piece>{{kIdCodePage, {0xB0, 0x04}}, {kIdDsf, {0, 0}}}));

  TRecordWriter& misuse = Open();
  // Each of these calls breaks the writer's order: a value with no record begun, Continue on a
  // record not begun as continuable, and Flush or Begin while a record is open.
  EXPECT_THROW(misuse.Word(1), rtl::Exception);
  misuse.Begin(kIdCodePage);
  EXPECT_THROW(misuse.Continue(), rtl::Exception);
  EXPECT_THROW(misuse.Flush(), rtl::Exception);
  EXPECT_THROW(misuse.Begin(kIdDsf), rtl::Exception);
}

TEST_F(RecordWriterTest, StringForms) {
  using namespace std::string_literals;
  TRecordWriter& writer = Open();
  writer.Begin(kIdHeader);
  writer.BiffStr("\1a\0b\0c\0"s).BiffStr("\0abc"s).BiffStr("").WideStr(u"").WideStr(u"A\u20AC");
  writer.Finish();
  const std::vector<Piece> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  const std::string body(pieces[0].body.begin(), pieces[0].body.end());
  // Each string starts with its count word. BiffStr takes the first byte of its argument as the
  // option byte and counts the characters after it (3 wide or 3 narrow here), and an empty
  // argument gives only a zero count. WideStr writes option byte 1 and UTF-16 units, but nothing
  // after a zero count.
  EXPECT_EQ(body, "\3\0\1a\0b\0c\0"s + "\3\0\0abc"s + "\0\0"s + "\0\0"s + "\2\0\1A\0\xAC\x20"s);

  writer.BeginContinuable(kIdSst);
  // A count word cannot hold more than 65535 characters: refused, never wrapped.
  EXPECT_THROW(writer.BiffStr(std::string(65537, 'x')), rtl::ERangeError);
  EXPECT_THROW(writer.WideStr(std::u16string(65536, u'x')), rtl::ERangeError);
}

TEST_F(RecordWriterTest, PositionsAndPatchesReachFlushedAndBufferedBytes) {
  TRecordWriter& writer = Open();
  // Position is the offset of the next header, so + 4 is where the record's body, and its first
  // DWord, will start.
  const int64_t first = writer.Position() + 4;
  writer.Begin(kIdBoundsheet);
  writer.DWord(0).Word(0);
  writer.Finish();
  // Enough records to send the first ones to the stream.
  for (int i = 0; i < 20; ++i) writer.Record(kIdSst, Pattern(8000));
  // 4 + 6 for the first BOUNDSHEET, plus 20 records of 4 + 8000 bytes, gives 160090.
  EXPECT_EQ(writer.Position(), 4 + 6 + 20 * (4 + 8000));
  const int64_t second = writer.Position() + 4;
  writer.Begin(kIdBoundsheet);
  writer.DWord(0).Word(0);
  writer.Finish();
  // The first patch lands in bytes already sent to the stream, the second in the writer's buffer.
  writer.PatchDWord(first, 0x11223344);
  writer.PatchDWord(second, 0x55667788);
  // Only 2 bytes remain before the end, too few for a DWord.
  EXPECT_THROW(writer.PatchDWord(writer.Position() - 2, 0), rtl::ERangeError);
  writer.WordRecord(kIdEof, 0);
  const std::vector<uint8_t> bytes = Bytes();
  EXPECT_EQ(rtl::LoadLE32(&bytes[static_cast<size_t>(first)]), 0x11223344u);
  EXPECT_EQ(rtl::LoadLE32(&bytes[static_cast<size_t>(second)]), 0x55667788u);
  // The stream ends with the second BOUNDSHEET's 6 body bytes and the EOF record of 4 + 2 bytes.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(second) + 6 + 6);
}

}  // namespace
}  // namespace workbook
