/*
 * Checks TXLSStream end to end. Records written through it are read back by seeking, peeking and
 * reading headers. Below Excel 5 the plain records go into the caller's stream, after what that
 * stream already holds. Excel 5 and 97 produce a compound document whose streams are listed by
 * outside readers, run through a script of the compound-file tests. The file cases also check that
 * a dropped output leaves the previous file as it was, and that an output with no target stream
 * needs a file name.
 */
#include "workbook/records/xls_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/compound_file/testing/outside_reader_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/testing/environment_test_support.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/records/extra_objects.h"
#include "workbook/records/record_writer.h"

namespace workbook {
namespace {

// The reader script of the compound-file writer's tests, found from this folder's test data path.
std::string ReaderScript() {
  // Cuts the test data path back to the source root, then appends the script's place there. For
  // example, a path ending in "/workbook/records/testdata" loses that ending and gets
  // "/platform/compound_file/testdata/read_compound_file.py" in its place.
  const std::string own = KORVEX_TESTDATA_DIR;
  const std::string root = own.substr(0, own.rfind("/workbook/records/testdata"));
  return root + "/platform/compound_file/testdata/read_compound_file.py";
}

// A record header with id 0x000A, a zero length and no body, so a stream holding only it is 4
// bytes long.
constexpr uint8_t kEof[4] = {0x0A, 0, 0, 0};

// Bytes that vary along the stream: i*31 modulo 256, shifted by one more every 251 bytes, so the
// run does not repeat every 256 bytes. For example, byte 1 is 31 and byte 251 is (7781 + 1) mod
// 256 = 102.
std::vector<uint8_t> StreamPattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
  return bytes;
}

// A record stream writing BIFF8 into a compound document that goes to a memory stream.
class XLSStreamTest : public ::testing::Test {
 protected:
  // With a target stream set, the empty file name is accepted, and xvExcel97 gives a compound
  // document with a "Workbook" stream.
  void OpenBiff8() {
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", xvExcel97);
  }
  rtl::TMemoryStream target_;
  TXLSStream stream_;
};

TEST_F(XLSStreamTest, WhatWasWrittenReadsBack) {
  OpenBiff8();
  // A 4-byte header (id 0x0809, length 16) and a 16-byte body, 20 bytes in all.
  const uint8_t bof[20] = {0x09, 0x08, 16,  0,   0x00, 0x06, 1,   0,   0,   0,
                           2,    'a',  'b', 'c', 'd',  'e',  'f', 'g', 'h', 'i'};
  stream_.WriteRaw(bof, 20);
  EXPECT_EQ(stream_.GetPosition(), 20);
  stream_.Seek(0, 0);
  // PeekRecordId reads the id without moving, as the next check shows.
  EXPECT_EQ(stream_.PeekRecordId(), 0x0809);
  EXPECT_EQ(stream_.GetPosition(), 0);
  uint16_t id = 0, length = 0;
  stream_.ReadHeader(id, length);
  EXPECT_EQ(id, 0x0809);
  EXPECT_EQ(length, 16);
  // Two bytes before the end is too few for a header. Peek gives 0 and leaves the position at 18,
  // and ReadHeader raises.
  stream_.Seek(-2, 2);
  EXPECT_EQ(stream_.PeekRecordId(), 0);
  EXPECT_EQ(stream_.GetPosition(), 18);
  EXPECT_THROW(stream_.ReadHeader(id, length), rtl::EReadError);
  EXPECT_EQ(stream_.Seek(5, 7), 0);  // an unknown origin moves nothing
}

TEST_F(XLSStreamTest, CallersStreamBelowExcel5GetsThePlainRecords) {
  // The caller's stream already holds 4 bytes and stays positioned after them, so the records
  // follow them.
  target_.WriteBuffer("lead", 4);
  stream_.SetTargetStream(&target_);
  stream_.OpenWrite(u"", xvExcel40);
  // Below Excel 5 the record body limit is 2080, not 8224.
  EXPECT_EQ(stream_.MaxRecordData(), 2080);
  TRecordWriter writer(stream_);
  // A 4-byte header plus a 2-byte body gives 4 + 6 = 10 bytes, and Close leaves the caller's
  // stream at its end.
  writer.WordRecord(0x0409, 0);
  writer.Flush();
  stream_.Close();
  EXPECT_EQ(target_.Position(), 10);
  EXPECT_EQ(target_.Size(), 10);
  // After Close there is no output, so a write raises EWriteError.
  EXPECT_THROW(stream_.WriteRaw("x", 1), rtl::EWriteError);  // closed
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
  // Both versions write to the same path in turn; the second Close replaces the first file.
  for (const Case c : {Case{xvExcel97, "Workbook"}, Case{xvExcel50, "Book"}}) {
    const std::string path = folder_.PathOf("extract.xls");
    TXLSStream stream;
    stream.OpenWrite(rtl::Utf8ToUtf16(path), c.version);
    stream.WriteRaw(kEof, 4);
    stream.Close();
    // The olefile reader must report no issues and exactly one stream at the root, named for the
    // version and holding only the 4 header bytes.
    const auto report = compound_file::testing::ReadWithOutsideReaders(path, ReaderScript());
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
  // An extra stream of 300 bytes that the new compound document gets beside the workbook stream.
  extras.AddStream(u"\x05SummaryInformation", std::vector<uint8_t>(300, 7));
  rtl::TMemoryStream target;
  TXLSStream stream;
  stream.SetTargetStream(&target);
  stream.SetExtraObjects(&extras);
  stream.OpenWrite(u"", xvExcel97);
  const std::vector<uint8_t> body = StreamPattern(5000);
  TRecordWriter writer(stream);
  // 5000 bytes fit under the BIFF8 limit of 8224, so one 4-byte header precedes them and no
  // CONTINUE is needed. The workbook stream is therefore 5004 bytes.
  writer.Record(0x00FC, body);
  writer.Flush();
  stream.Close();
  const std::string path = folder_.PathOf("memory.xls");
  {
    // The document went to memory; it is copied to a file so the outside readers can open it.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(target.Bytes().data()),
               static_cast<std::streamsize>(target.Bytes().size()));
  }
  const auto report = compound_file::testing::ReadWithOutsideReaders(path, ReaderScript());
  ASSERT_TRUE(report.succeeded) << report.output;
  ASSERT_EQ(report.streams.count("xlrd"), 1u) << report.output;
  const auto& streams = report.streams.at("xlrd");
  ASSERT_EQ(streams.size(), 2u) << report.output;
  EXPECT_EQ(streams[0].name, "\x05SummaryInformation");
  EXPECT_EQ(streams[0].size, 300u);
  EXPECT_EQ(streams[1].name, "Workbook");
  EXPECT_EQ(streams[1].size, 5000u + 4 * 1);
  // Close leaves the caller's stream positioned after the saved document.
  EXPECT_EQ(target.Position(), target.Size());
}

TEST_F(XLSStreamFileTest, AFileIsReplacedOnlyByACompleteDocument) {
  const std::string path = folder_.PathOf("samples.xls");
  {
    // A previous file whose content must survive the dropped output below.
    std::ofstream previous(path, std::ios::binary);
    previous << "previous workbook";
  }
  auto file_text = [&] {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  {
    // Destroyed without Close, so nothing is saved to the path.
    TXLSStream stream;
    stream.OpenWrite(rtl::Utf8ToUtf16(path), xvExcel97);
    stream.WriteRaw(kEof, 4);
    // A failing write drops the output: destruction without Close writes nothing.
  }
  EXPECT_EQ(file_text(), "previous workbook");
  TXLSStream stream;
  try {
    // No target stream and no file name.
    stream.OpenWrite(u"", xvExcel97);
    ADD_FAILURE() << "opened without a file name";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Filename is missing");
  }
  // The same object opens again after the failed OpenWrite.
  stream.OpenWrite(rtl::Utf8ToUtf16(path), xvExcel97);
  stream.WriteRaw(kEof, 4);
  stream.Close();
  // After Close the path holds a compound document, whose first four bytes are the compound file
  // signature, in place of the previous text.
  EXPECT_EQ(file_text().substr(0, 4), "\xD0\xCF\x11\xE0");
}

}  // namespace
}  // namespace workbook
