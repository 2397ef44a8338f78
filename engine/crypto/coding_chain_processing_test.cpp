/*
 * Checks the processing operations with a counting chain whose output shows any lost, repeated or
 * reordered byte. Buffer runs are covered, as are streams in place and between positions, chunk
 * sizes, and digest runs that only read. Failures must still end the chain and report the end. The
 * progress callback is checked with its receiver and while another thread replaces it. Files are
 * processed in place or into a fresh file, through the real file system and an in-memory one.
 * Strings are processed through text formats.
 */
#include "engine/crypto/coding_chain_processing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/string_format_registry.h"
#include "engine/crypto/testing/file_test_support.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_stream.h"
#include "platform/rtl/testing/test_file_system.h"

namespace crypto {
namespace {

// Adds a running counter to every byte, restarted by BeginProcessing: the result depends on
// every byte being processed exactly once and in order, so lost or repeated chunks show.
// Records the chain steps it sees.
class TCountingChain : public TCodingChain {
 public:
  void BeginProcessing(TCodingAction action) override {
    steps.push_back("begin " + std::to_string(action));
    // Restarting here makes each run independent, so a whole-buffer run gives the reference bytes
    // for any chunked run.
    counter = 0;
    TCodingChain::BeginProcessing(action);
  }
  void EndProcessing(TCodingAction action) override {
    TCodingChain::EndProcessing(action);
    steps.push_back("end " + std::to_string(action));
  }
  void ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) override {
    // Passing on first keeps the base order, though no test links a next object.
    TCodingChain::ProcessBlock(buffer, size, action);
    chunk_sizes.push_back(size);
    // chunk_sizes is never cleared, so fail_at_block counts blocks over the object's whole life; 0
    // never matches, because the count is at least 1 here.
    if (fail_at_block == static_cast<int>(chunk_sizes.size())) throw std::runtime_error("block failed");
    for (int32_t i = 0; i < size; ++i) {
      if (action == caDigest) {
        digest_sum += buffer[i];
      } else {
        // Decryption subtracts the same counter that encryption added, so a run with the same
        // chunk order undoes itself.
        buffer[i] = static_cast<uint8_t>(buffer[i] + (action == caDecrypt ? -counter : counter));
      }
      ++counter;
    }
  }

  std::vector<std::string> steps;
  std::vector<int32_t> chunk_sizes;
  int fail_at_block = 0;
  uint32_t counter = 0;
  uint64_t digest_sum = 0;
};

std::string ChainPattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

std::string ProcessedWhole(std::string bytes, TCodingAction action) {
  TCountingChain chain;
  ProcessBuffer(chain, bytes.data(), static_cast<int32_t>(bytes.size()), action);
  return bytes;
}

TEST(CodingChainProcessingTest, BufferRunsTheStepsAndEndsAlsoOnFailure) {
  TCountingChain chain;
  std::string bytes = "abc";
  // The counter adds 0, 1 and 2: "a" stays, "b" becomes "c", "c" becomes "e".
  EXPECT_EQ(ProcessBuffer(chain, bytes.data(), 3, caEncrypt), 3);
  EXPECT_EQ(bytes, "ace");
  EXPECT_EQ(chain.steps, (std::vector<std::string>{"begin 0", "end 0"}));

  chain.steps.clear();
  // One block was already counted, so the next block, the second, throws before any byte is
  // changed.
  chain.fail_at_block = 2;
  EXPECT_THROW(ProcessBuffer(chain, bytes.data(), 3, caDecrypt), std::runtime_error);
  EXPECT_EQ(chain.steps, (std::vector<std::string>{"begin 1", "end 1"}));
}

TEST(CodingChainProcessingTest, StreamInPlaceAndToAnotherStreamInChunks) {
  const std::string plain = ChainPattern(10000);
  const std::string expected = ProcessedWhole(plain, caEncrypt);

  TCountingChain chain;
  rtl::TStringStream same(plain);
  same.SetPosition(1234);  // a negative count means the whole stream from its start
  ProcessStream(chain, &same, nullptr, caEncrypt, -1);
  EXPECT_EQ(same.DataString(), expected);
  // 10000 = 4096 + 4096 + 1808.
  EXPECT_EQ(chain.chunk_sizes, (std::vector<int32_t>{4096, 4096, 1808}));

  // From a position, a count of bytes, into another stream at its own position.
  rtl::TStringStream source(plain), dest(std::string(5, 'x'));
  source.SetPosition(100);
  dest.SetPosition(5);
  // The counter restarts at BeginProcessing, so 5000 bytes from position 100 match a fresh whole
  // run over that slice, written after dest's five bytes.
  ProcessStream(chain, &source, &dest, caEncrypt, 5000);
  EXPECT_EQ(dest.DataString(), "xxxxx" + ProcessedWhole(plain.substr(100, 5000), caEncrypt));

  // A count beyond the end stops at the end.
  rtl::TStringStream short_stream(plain.substr(0, 10));
  // 12288 is asked for, but the read returns 10 and then nothing, which ends the loop.
  ProcessStream(chain, &short_stream, &short_stream, caEncrypt, 4096 * 3);
  EXPECT_EQ(short_stream.DataString(), expected.substr(0, 10));
}

TEST(CodingChainProcessingTest, DigestActionReadsWithoutWriting) {
  const std::string plain = ChainPattern(5000);
  TCountingChain chain;
  rtl::TStringStream stream(plain);
  ProcessStream(chain, &stream, &stream, caDigest, -1);
  EXPECT_EQ(stream.DataString(), plain);
  uint64_t sum = 0;
  for (const char c : plain) sum += static_cast<uint8_t>(c);
  EXPECT_EQ(chain.digest_sum, sum);
}

// A stream whose reads fail after the first chunk.
class TFailingStream : public rtl::TStringStream {
 public:
  using rtl::TStringStream::TStringStream;
  int32_t Read(void* buffer, int32_t count) override {
    // The first read succeeds with 4096 bytes; the second throws.
    if (reads++ == 1) throw rtl::EReadError("Stream read error");
    return rtl::TStringStream::Read(buffer, count);
  }
  int reads = 0;
};

TEST(CodingChainProcessingTest, StreamFailurePassesThroughAfterEndingAndReportingTheEnd) {
  std::vector<std::pair<int64_t, int64_t>> reports;
  SetProtectionProgress(
      [&](TCodingChain&, int64_t current, int64_t maximal) { reports.emplace_back(current, maximal); });
  TCountingChain chain;
  TFailingStream stream(ChainPattern(9000));
  EXPECT_THROW(ProcessStream(chain, &stream, &stream, caEncrypt, -1), rtl::EReadError);
  // The callback refers to the local reports vector, so it is cleared before the test returns.
  SetProtectionProgress(nullptr);
  EXPECT_EQ(chain.steps, (std::vector<std::string>{"begin 0", "end 0"}));
  // A start report, one after the single finished chunk, then the end report from the scope guard
  // that still runs when the read fails.
  EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, 9000}, {4096, 9000}, {0, 0}}));
}

TEST(CodingChainProcessingTest, ProgressGoesOnlyToALiveReceiver) {
  int calls = 0;
  auto receiver = std::make_shared<int>(0);
  SetProtectionProgress([&](TCodingChain&, int64_t, int64_t) { ++calls; }, receiver);
  TCountingChain chain;
  rtl::TStringStream stream(ChainPattern(100));
  ProcessStream(chain, &stream, nullptr, caEncrypt, -1);
  // 100 bytes give one chunk: reports of 0 of 100, 100 of 100, then 0 of 0.
  EXPECT_EQ(calls, 3);  // start, one chunk, end
  receiver.reset();
  // With the receiver gone, Report returns before calling the callback.
  ProcessStream(chain, &stream, nullptr, caEncrypt, -1);
  EXPECT_EQ(calls, 3);
  SetProtectionProgress(nullptr);
}

// The callback may be replaced by another thread while processing runs: each run reports to the
// callback it started with, from its first report to its last.
TEST(CodingChainProcessingTest, ProgressOfOneRunGoesToOneCallback) {
  std::atomic<int> first_calls{0}, second_calls{0};
  TProtectionProgress first = [&](TCodingChain&, int64_t, int64_t) { ++first_calls; };
  TProtectionProgress second = [&](TCodingChain&, int64_t, int64_t) { ++second_calls; };
  SetProtectionProgress(first);
  std::atomic<bool> done{false};
  std::thread setter([&] {
    // Swaps the setting as fast as it can, so runs are likely to overlap a swap.
    for (bool use_first = false; !done.load(); use_first = !use_first)
      SetProtectionProgress(use_first ? first : second);
  });
  TCountingChain chain;
  rtl::TStringStream stream(ChainPattern(5 * 4096));
  for (int run = 0; run < 200; ++run) {
    const int first_before = first_calls.load(), second_before = second_calls.load();
    ProcessStream(chain, &stream, nullptr, caEncrypt, -1);
    const int first_run = first_calls.load() - first_before, second_run = second_calls.load() - second_before;
    // Five 4096-byte chunks plus the start and end reports make 7, all to whichever callback the
    // run took at its start.
    EXPECT_TRUE((first_run == 7 && second_run == 0) || (first_run == 0 && second_run == 7))
        << first_run << " and " << second_run;  // start, five chunks, end
  }
  done = true;
  // Joined before the counters and callbacks it refers to go out of scope.
  setter.join();
  SetProtectionProgress(nullptr);
}

class ProcessFileTest : public FileProcessingTest {};

TEST_F(ProcessFileTest, InPlaceForABlankOrTheSameNameOrAnotherNameOfTheFile) {
  const std::string plain = ChainPattern(9999);
  const std::string expected = ProcessedWhole(plain, caEncrypt);
  const std::string file = PathOf("data.bin");
  // A blank and a whitespace-only name, the same name, a hard link, a symbolic link and a spelling
  // through "./" must all process the one file in place.
  for (const std::string& dest : {std::string(), std::string("  \t"), file, PathOf("hard.bin"),
                                  PathOf("soft.bin"), folder_.Path() + "/./data.bin"}) {
    WriteFile(file, plain);
    std::filesystem::remove(PathOf("hard.bin"));
    std::filesystem::remove(PathOf("soft.bin"));
    // The links are removed and made again each round, so every round starts with both present.
    std::filesystem::create_hard_link(file, PathOf("hard.bin"));
    std::filesystem::create_symlink(file, PathOf("soft.bin"));
    TCountingChain chain;
    ProcessFile(chain, file, dest, caEncrypt);
    EXPECT_EQ(ReadFile(file), expected) << "dest '" << dest << "'";
  }
}

TEST_F(ProcessFileTest, ToAnotherFileCreatedAnew) {
  const std::string plain = ChainPattern(9999);
  const std::string file = PathOf("data.bin");
  WriteFile(file, plain);
  // Names are compared with case: "DATA.bin" is another file.
  for (const std::string& dest : {PathOf("out.bin"), PathOf("DATA.bin")}) {
    WriteFile(dest, ChainPattern(20000));  // a longer old file is replaced, not overwritten in part
    TCountingChain chain;
    ProcessFile(chain, file, dest, caEncrypt);
    EXPECT_EQ(ReadFile(dest), ProcessedWhole(plain, caEncrypt)) << dest;
    EXPECT_EQ(ReadFile(file), plain);
  }
}

TEST_F(ProcessFileTest, DigestOnlyReadsTheSource) {
  const std::string plain = ChainPattern(5000);
  const std::string file = PathOf("data.bin");
  WriteFile(file, plain);
  uint64_t sum = 0;
  for (const char c : plain) sum += static_cast<uint8_t>(c);
  // A blank name, the same name and another name all leave the source unchanged, and no
  // destination is created.
  for (const std::string& dest : {std::string(), file, PathOf("out.bin")}) {
    TCountingChain chain;
    ProcessFile(chain, file, dest, caDigest);
    EXPECT_EQ(chain.digest_sum, sum);
    EXPECT_EQ(ReadFile(file), plain);
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.bin")));
}

TEST_F(ProcessFileTest, MissingSourceRaisesTheFileError) {
  TCountingChain chain;
  // Both the create path and the in-place path fail in opening the file, before BeginProcessing,
  // so the chain records no step.
  EXPECT_THROW(ProcessFile(chain, PathOf("none.bin"), PathOf("out.bin"), caEncrypt), rtl::EOSError);
  EXPECT_THROW(ProcessFile(chain, PathOf("none.bin"), "", caEncrypt), rtl::EOSError);
  EXPECT_TRUE(chain.steps.empty());
}

// The file system given decides what a name is: here two spellings of one in-memory file are
// one file, and a failing write reaches the caller after the chain was ended.
TEST(ProcessFileThroughAFileSystemTest, TheFileSystemTellsNamesAndFilesApart) {
  rtl::TestFileSystem files;
  const std::string plain = ChainPattern(9000);
  files.WriteFile("/logs/Oil.bin", plain);
  TCountingChain in_place;
  // This file system takes the ".." spelling for the same file, so the work is done in place, and
  // no file is made under the other spelling.
  ProcessFile(in_place, "/logs/Oil.bin", "/logs/cyl/../Oil.bin", caEncrypt, files);
  EXPECT_EQ(files.Contents("/logs/Oil.bin"), ProcessedWhole(plain, caEncrypt));
  EXPECT_FALSE(files.FileExists("/logs/cyl/Oil.bin"));

  files.WriteFile("/logs/Oil.bin", plain);
  TCountingChain copy;
  ProcessFile(copy, "/logs/Oil.bin", "/logs/Secret.bin", caEncrypt, files);
  EXPECT_EQ(files.Contents("/logs/Secret.bin"), ProcessedWhole(plain, caEncrypt));
  EXPECT_EQ(files.Contents("/logs/Oil.bin"), plain);

  // The second write from this point on fails with no space left on the device.
  files.InjectFault(rtl::FileOperation::Write, files.CallCount(rtl::FileOperation::Write) + 2,
                    rtl::FileFault::NoSpace());
  TCountingChain failing;
  EXPECT_THROW(ProcessFile(failing, "/logs/Oil.bin", "/logs/Full.bin", caEncrypt, files), rtl::EOSError);
  // EndProcessing still ran after the failed write.
  EXPECT_EQ(failing.steps.back(), "end " + std::to_string(caEncrypt));
}

TEST(CodingChainProcessingTest, StringsGoThroughTheTextFormats) {
  TCountingChain chain;
  const std::string plain = "Zm9v: some text to protect";
  const std::string processed = ProcessedWhole(plain, caEncrypt);
  EXPECT_EQ(ProcessString(chain, plain, caEncrypt, DefaultFormatCode),
            EncodeAsText(processed, DefaultFormatCode));
  EXPECT_EQ(ProcessString(chain, plain, caEncrypt, 16), EncodeAsText(processed, 16));
  // Decryption reads the text in the format and returns the bytes as they are.
  EXPECT_EQ(ProcessString(chain, EncodeAsText(processed, -1), caDecrypt, -1), plain);
  EXPECT_EQ(ProcessString(chain, EncodeAsText(processed, 21845), caDecrypt, 21845), plain);
  // An empty text returns at once without running the chain.
  EXPECT_EQ(ProcessString(chain, "", caEncrypt, -1), "");
  // The text cannot be decoded under format 16, so the error comes from decoding, before any
  // processing.
  EXPECT_THROW(ProcessString(chain, "01 zz", caDecrypt, 16), EByteTextFormat);
}

}  // namespace
}  // namespace crypto
