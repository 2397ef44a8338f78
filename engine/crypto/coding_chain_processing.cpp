#include "engine/crypto/coding_chain_processing.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <vector>

#include "engine/crypto/string_format_registry.h"
#include "platform/rtl/handle_stream.h"
#include "platform/rtl/scope_guard.h"
#include "platform/rtl/string_stream.h"

namespace crypto {

namespace {

constexpr int32_t kChunkSize = 4096;

struct ProgressSetting {
  TProtectionProgress callback;
  std::optional<std::weak_ptr<const void>> receiver;
};

using SharedProgress = std::shared_ptr<const ProgressSetting>;

// The setting is replaced whole, never changed in place: a run of processing takes it once and
// reports to that callback from its first chunk to its end, whatever another thread sets meanwhile.
std::atomic<SharedProgress>& Progress() {
  static std::atomic<SharedProgress> setting{std::make_shared<const ProgressSetting>()};
  return setting;
}

SharedProgress CurrentProgress() {
  return Progress().load(std::memory_order_acquire);
}

void Report(const ProgressSetting& setting, TCodingChain& sender, int64_t current, int64_t maximal) {
  if (!setting.callback) return;
  if (setting.receiver.has_value() && setting.receiver->expired()) return;
  setting.callback(sender, current, maximal);
}

// Runs body between BeginProcessing and EndProcessing; EndProcessing runs also when body fails,
// so that a cipher's chaining value is brought back and a digest reset in every case.
template <typename Body>
void BetweenBeginAndEnd(TCodingChain& chain, TCodingAction action, Body&& body) {
  chain.BeginProcessing(action);
  rtl::ScopeGuard end([&] { chain.EndProcessing(action); });
  body();
  end.RunNow();
}

bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// One file under two names (a hard or symbolic link) must be processed in place: opening the
// destination anew would empty the source before it is read.
bool IsSameFile(rtl::FileSystem& files, const std::string& source_name, const std::string& dest_name) {
  if (source_name == dest_name) return true;
  const std::optional<rtl::FileIdentity> dest = files.Identity(dest_name);
  return dest.has_value() && dest == files.Identity(source_name);
}

}  // namespace

int32_t ProcessBuffer(TCodingChain& chain, void* buffer, int32_t size, TCodingAction action) {
  BetweenBeginAndEnd(chain, action, [&] { chain.ProcessBlock(static_cast<uint8_t*>(buffer), size, action); });
  return size;
}

void ProcessStream(TCodingChain& chain, rtl::TStream* source, rtl::TStream* dest, TCodingAction action,
                   int64_t count) {
  if (source == nullptr) return;
  if (dest == nullptr) dest = source;
  if (count < 0) {
    count = source->Size();
    source->SetPosition(0);
  }
  const SharedProgress progress = CurrentProgress();
  auto report = [&](int64_t current, int64_t maximal) { Report(*progress, chain, current, maximal); };
  BetweenBeginAndEnd(chain, action, [&] {
    // The progress is told that the run ended, whichever way it ended.
    rtl::ScopeGuard report_end([&] { report(0, 0); });
    report(0, count);
    std::vector<uint8_t> buffer(kChunkSize, 0);
    int64_t source_position = source->Position();
    int64_t dest_position = dest->Position();
    int64_t remaining = count;
    while (remaining > 0) {
      const auto wanted = static_cast<int32_t>(std::min<int64_t>(remaining, kChunkSize));
      if (action == caDigest) {
        const int32_t got = source->Read(buffer.data(), wanted);
        if (got <= 0) break;
        chain.ProcessBlock(buffer.data(), got, action);
        remaining -= got;
      } else {
        // Source and dest may be one stream: each side keeps its own position.
        source->SetPosition(source_position);
        const int32_t got = source->Read(buffer.data(), wanted);
        if (got <= 0) break;
        source_position = source->Position();
        chain.ProcessBlock(buffer.data(), got, action);
        dest->SetPosition(dest_position);
        dest->WriteBuffer(buffer.data(), got);
        dest_position = dest->Position();
        remaining -= got;
      }
      report(count - remaining, count);
    }
    report_end.RunNow();
  });
}

void ProcessFile(TCodingChain& chain, const std::string& source_name, const std::string& dest_name,
                 TCodingAction action, rtl::FileSystem& files) {
  const bool in_place = IsBlank(dest_name) || IsSameFile(files, source_name, dest_name);
  if (in_place && action != caDigest) {
    rtl::THandleStream file(files.Open(source_name, rtl::FileAccess::ReadWrite));
    ProcessStream(chain, &file, &file, action, file.Size());
    file.File().Close();
    return;
  }
  rtl::THandleStream source(files.Open(source_name, rtl::FileAccess::ReadOnly));
  if (action == caDigest) {
    ProcessStream(chain, &source, &source, action, source.Size());
    source.File().Close();
    return;
  }
  rtl::THandleStream dest(files.Create(dest_name));
  ProcessStream(chain, &source, &dest, action, source.Size());
  source.File().Close();
  dest.SetSize(dest.Position());
  dest.File().Close();
}

std::string ProcessString(TCodingChain& chain, std::string_view text, TCodingAction action,
                          int32_t format_code) {
  if (text.empty()) return {};
  rtl::TStringStream stream(action == caDecrypt ? DecodeFromText(text, format_code) : std::string(text));
  ProcessStream(chain, &stream, &stream, action, stream.Size());
  if (action == caDecrypt) return stream.DataString();
  return EncodeAsText(stream.DataString(), format_code);
}

void SetProtectionProgress(TProtectionProgress callback) {
  Progress().store(
      std::make_shared<const ProgressSetting>(ProgressSetting{std::move(callback), std::nullopt}),
      std::memory_order_release);
}

void SetProtectionProgress(TProtectionProgress callback, std::weak_ptr<const void> receiver) {
  Progress().store(
      std::make_shared<const ProgressSetting>(ProgressSetting{std::move(callback), std::move(receiver)}),
      std::memory_order_release);
}

void ReportProgress(TCodingChain& sender, int64_t current, int64_t maximal) {
  Report(*CurrentProgress(), sender, current, maximal);
}

}  // namespace crypto
