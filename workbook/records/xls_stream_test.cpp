#include "workbook/records/xls_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/testing/environment_test_support.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "platform/compound_file/testing/outside_reader_test_support.h"
#include "workbook/records/extra_objects.h"

namespace workbook {
namespace {

// The reader script of the compound-file writer's tests, found from this folder's test data path.
std::string ReaderScript() {
  const std::string own = KORVEX_TESTDATA_DIR;
  const std::string root = own.substr(0, own.rfind("/workbook/records/testdata"));
  return root + "/platform/compound_file/testdata/read_compound_file.py";
}

struct Record {
  uint16_t id;
  uint16_t length;
  friend bool operator==(const Record&, const Record&) = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{0x" << std::hex << r.id << std::dec << ", " << r.length << "}";
}

// Everything written so far, read back through the stream itself.
std::vector<uint8_t> WrittenBytes(TXLSStream& stream) {
  const int64_t end = stream.Seek(0, 2);
  stream.Seek(0, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(end));
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())), end);
  return bytes;
}

// The record headers of a byte run; the bodies must fill it exactly.
std::vector<Record> Records(const std::vector<uint8_t>& bytes) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const Record r{rtl::LoadLE16(&bytes[at]), rtl::LoadLE16(&bytes[at + 2])};
    records.push_back(r);
    at += 4 + r.length;
  }
  EXPECT_EQ(at, bytes.size()) << "record lengths do not add up to the bytes written";
  return records;
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
  return bytes;
}

// A record stream writing BIFF8 into a compound document that goes to a memory stream.
class XLSStreamTest : public ::testing::Test {
 protected:
  void OpenBiff8() {
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", xvExcel97);
  }
  rtl::TMemoryStream target_;
  TXLSStream stream_;
};

TEST_F(XLSStreamTest, SplitRecordsFillUpToTheLimitBeforeContinuing) {
  struct Case {
    size_t body;
    size_t piece;
    std::vector<Record> expected;
  };
  const Case cases[] = {
      {8224, 8224, {{0x00EB, 8224}}},
      {8224, 1000, {{0x00EB, 8224}}},
      {8225, 8225, {{0x00EB, 8224}, {0x003C, 1}}},
      {8225, 7, {{0x00EB, 8224}, {0x003C, 1}}},
      {20000, 3000, {{0x00EB, 8224}, {0x003C, 8224}, {0x003C, 3552}}},
      {16448, 16448, {{0x00EB, 8224}, {0x003C, 8224}}},
      {5, 5, {{0x00EB, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    OpenBiff8();
    const std::vector<uint8_t> body = Pattern(c.body);
    stream_.BeginSplitRecord(8224);
    stream_.WriteHeader(0x00EB, 0);
    for (size_t done = 0; done < body.size(); done += c.piece) {
      const size_t n = std::min(c.piece, body.size() - done);
      stream_.Write(body.data() + done, static_cast<int32_t>(n));
    }
    stream_.EndSplitRecord();
    EXPECT_FALSE(stream_.InSplitMode());
    const std::vector<uint8_t> bytes = WrittenBytes(stream_);
    EXPECT_EQ(Records(bytes), c.expected);
    // The bodies joined are the bytes written.
    std::vector<uint8_t> joined;
    size_t at = 0;
    while (at < bytes.size()) {
      const uint16_t length = rtl::LoadLE16(&bytes[at + 2]);
      joined.insert(joined.end(), bytes.begin() + at + 4, bytes.begin() + at + 4 + length);
      at += 4 + length;
    }
    EXPECT_EQ(joined, body);
    stream_.Abandon();
  }
}

TEST_F(XLSStreamTest, ValuesInsideASplitRecordAreCountedAndSplit) {
  OpenBiff8();
  stream_.BeginSplitRecord(10);
  stream_.WriteHeader(0x00EB, 0);
  stream_.Write("12345678", 8);
  stream_.WriteDWord(0xAABBCCDD);  // straddles the limit: two bytes here, two continued
  stream_.WriteWord(0x1122);
  stream_.WriteByte(0x33);
  stream_.WriteCellArea(0x00020001, 0x00040003);
  stream_.EndSplitRecord();
  const std::vector<uint8_t> bytes = WrittenBytes(stream_);
  EXPECT_EQ(Records(bytes), (std::vector<Record>{{0x00EB, 10}, {0x003C, 10}, {0x003C, 3}}));
  const std::vector<uint8_t> continued(bytes.begin() + 14, bytes.end());
  EXPECT_EQ(continued, (std::vector<uint8_t>{0x3C, 0, 10, 0, 0xBB, 0xAA, 0x22, 0x11, 0x33, 1, 0, 2,
                                             0, 3, 0x3C, 0, 3, 0, 0, 4, 0}));
}

TEST_F(XLSStreamTest, WriteRecordSplitsAtTheVersionsRecordLimit) {
  struct Case {
    TExcelVersion version;
    std::vector<Record> expected;
  };
  std::vector<Record> biff5 = {{0x00FC, 2080}};
  for (int i = 0; i < 8; ++i) biff5.push_back({0x003C, 2080});
  biff5.push_back({0x003C, 1280});
  const Case cases[] = {
      {xvExcel97, {{0x00FC, 8224}, {0x003C, 8224}, {0x003C, 3552}}},
      {xvExcel50, biff5},
  };
  const std::vector<uint8_t> body = Pattern(20000);
  for (const Case& c : cases) {
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", c.version);
    stream_.WriteRecord(0x00FC, body.data(), static_cast<int32_t>(body.size()));
    EXPECT_EQ(stream_.RecordDataCount(), 20000);
    EXPECT_EQ(Records(WrittenBytes(stream_)), c.expected) << int(c.version);
    stream_.Abandon();
  }
  OpenBiff8();
  stream_.WriteRecord(0x000A, nullptr, 0);
  EXPECT_EQ(Records(WrittenBytes(stream_)), (std::vector<Record>{{0x000A, 0}}));
}

TEST_F(XLSStreamTest, BiffStringForms) {
  using namespace std::string_literals;
  struct Case {
    std::string (*write)(TXLSStream&);
    std::string expected;
    int32_t counted;
  };
  const Case cases[] = {
      {[](TXLSStream& s) { s.WriteBiffStr("\1a\0b\0c\0"s); return std::string(); },
       "\3\0\1a\0b\0c\0"s, 7},
      {[](TXLSStream& s) { s.WriteBiffStr("\0abc"s); return std::string(); }, "\3\0\0abc"s, 4},
      {[](TXLSStream& s) { s.WriteBiffStr(""); return std::string(); }, "\0\0"s, 0},
      {[](TXLSStream& s) { s.WriteWideStr(u""); return std::string(); }, "\0\0"s, 0},
      {[](TXLSStream& s) { s.WriteWideStr(u"A\u20AC"); return std::string(); },
       "\2\0\1A\0\xAC\x20"s, 4},
  };
  for (const Case& c : cases) {
    OpenBiff8();
    c.write(stream_);
    const std::vector<uint8_t> bytes = WrittenBytes(stream_);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(stream_.RecordDataCount(), c.counted);
    stream_.Abandon();
  }
  OpenBiff8();
  // A count word cannot hold more than 65535 characters: refused, never wrapped.
  EXPECT_THROW(stream_.WriteBiffStr(std::string(65537, 'x')), rtl::ERangeError);
  EXPECT_THROW(stream_.WriteWideStr(std::u16string(65536, u'x')), rtl::ERangeError);
  stream_.WriteBiffStr(std::string(65536, 'x'));
  EXPECT_EQ(stream_.RecordDataCount(), 65536);
}

TEST_F(XLSStreamTest, HeadersAndValuesOutsideSplitModeAreNotRecordData) {
  OpenBiff8();
  stream_.WriteHeader(0x0809, 16);
  stream_.WriteWord(0x0600);
  stream_.WriteDWord(1);
  stream_.WriteByte(2);
  EXPECT_EQ(stream_.RecordDataCount(), 0);
  stream_.Write("abcdefghi", 9);
  EXPECT_EQ(stream_.RecordDataCount(), 9);
  EXPECT_EQ(stream_.GetPosition(), 20);
  stream_.Seek(0, 0);
  EXPECT_EQ(stream_.PeekRecordId(), 0x0809);
  EXPECT_EQ(stream_.GetPosition(), 0);
  uint16_t id = 0, length = 0;
  stream_.ReadHeader(id, length);
  EXPECT_EQ(id, 0x0809);
  EXPECT_EQ(length, 16);
  stream_.Seek(-2, 2);
  EXPECT_EQ(stream_.PeekRecordId(), 0);
  EXPECT_EQ(stream_.GetPosition(), 18);
  EXPECT_THROW(stream_.ReadHeader(id, length), rtl::EReadError);
  EXPECT_EQ(stream_.Seek(5, 7), 0);  // an unknown origin moves nothing
  EXPECT_THROW(stream_.BeginSplitRecord(0), rtl::ERangeError);
  EXPECT_THROW(stream_.BeginSplitRecord(65536), rtl::ERangeError);
}

TEST_F(XLSStreamTest, CallersStreamBelowExcel5GetsThePlainRecords) {
  target_.WriteBuffer("lead", 4);
  stream_.SetTargetStream(&target_);
  stream_.OpenWrite(u"", xvExcel40);
  EXPECT_EQ(stream_.MaxRecordData(), 2080);
  stream_.WriteHeader(0x0409, 2);
  stream_.Write("\0\0", 2);
  stream_.Close();
  EXPECT_EQ(target_.Position(), 10);
  EXPECT_EQ(target_.Size(), 10);
  EXPECT_THROW(stream_.Write("x", 1), rtl::EWriteError);  // closed
}

class XLSStreamFileTest : public ::testing::Test {
 protected:
  rtl::testing::TempFolder folder_{"QVXxlsstream"};
};

TEST_F(XLSStreamFileTest, EachVersionWritesItsOneStreamAtTheRoot) {
  struct Case {
    TExcelVersion version;
    const char* stream_name;
  };
  for (const Case c : {Case{xvExcel97, "Workbook"}, Case{xvExcel50, "Book"}}) {
    const std::string path = folder_.PathOf("extract.xls");
    TXLSStream stream;
    stream.OpenWrite(rtl::Utf8ToUtf16(path), c.version);
    stream.WriteHeader(0x000A, 0);
    stream.Close();
    const auto report = storage::testing::ReadWithOutsideReaders(path, ReaderScript());
    ASSERT_TRUE(report.succeeded) << report.output;
    EXPECT_EQ(report.olefile_issues, 0);
    ASSERT_EQ(report.streams.count("olefile"), 1u) << report.output;
    const auto& streams = report.streams.at("olefile");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].name, c.stream_name);
    EXPECT_EQ(streams[0].size, 4u);
  }
}

TEST_F(XLSStreamFileTest, ADocumentIntoTheCallersStreamAndExtraStreams) {
  TExtraObjects extras;
  extras.AddStream(u"\x05SummaryInformation", std::vector<uint8_t>(300, 7));
  rtl::TMemoryStream target;
  TXLSStream stream;
  stream.SetTargetStream(&target);
  stream.SetExtraObjects(&extras);
  stream.OpenWrite(u"", xvExcel97);
  const std::vector<uint8_t> body = Pattern(5000);
  stream.WriteRecord(0x00FC, body.data(), static_cast<int32_t>(body.size()));
  stream.Close();
  const std::string path = folder_.PathOf("memory.xls");
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(target.Bytes().data()),
               static_cast<std::streamsize>(target.Bytes().size()));
  }
  const auto report = storage::testing::ReadWithOutsideReaders(path, ReaderScript());
  ASSERT_TRUE(report.succeeded) << report.output;
  ASSERT_EQ(report.streams.count("xlrd"), 1u) << report.output;
  const auto& streams = report.streams.at("xlrd");
  ASSERT_EQ(streams.size(), 2u) << report.output;
  EXPECT_EQ(streams[0].name, "\x05SummaryInformation");
  EXPECT_EQ(streams[0].size, 300u);
  EXPECT_EQ(streams[1].name, "Workbook");
  EXPECT_EQ(streams[1].size, 5000u + 4 * 1);
  EXPECT_EQ(target.Position(), target.Size());
}

TEST_F(XLSStreamFileTest, AFileIsReplacedOnlyByACompleteDocument) {
  const std::string path = folder_.PathOf("samples.xls");
  {
    std::ofstream previous(path, std::ios::binary);
    previous << "previous workbook";
  }
  auto file_text = [&] {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  {
    TXLSStream stream;
    stream.OpenWrite(rtl::Utf8ToUtf16(path), xvExcel97);
    stream.WriteHeader(0x0809, 0);
    // A failing write drops the output: destruction without Close writes nothing.
  }
  EXPECT_EQ(file_text(), "previous workbook");
  TXLSStream stream;
  try {
    stream.OpenWrite(u"", xvExcel97);
    ADD_FAILURE() << "opened without a file name";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Filename is missing");
  }
  stream.OpenWrite(rtl::Utf8ToUtf16(path), xvExcel97);
  stream.WriteHeader(0x0809, 0);
  stream.Close();
  EXPECT_EQ(file_text().substr(0, 4), "\xD0\xCF\x11\xE0");
}

}  // namespace
}  // namespace workbook
