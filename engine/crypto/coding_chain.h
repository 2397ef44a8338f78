#pragma once
// TCodingChain: the root of every coding object (cipher or digest). Each object may hold a
// next coding object; every processing step is handed along that chain.
//
// The processing operations over buffers, streams, files and strings build on the three chain
// steps declared here (BeginProcessing, EndProcessing, ProcessBlock); descendants override the
// steps to act on the data.

#include <cstdint>
#include <memory>
#include <string_view>

namespace crypto {

// What a processing run does with the data (one byte; codes above 7 are never acted on).
enum TCodingAction : uint8_t {
  caEncrypt = 0,
  caDecrypt = 1,
  caScramble = 2,
  caDigest = 3,
  caWipe = 4,
};

// A one-byte set of action codes 0..7, bit n for code n.
using TCodingActions = uint8_t;
inline constexpr TCodingActions kDefaultCodingActions = 0x1F;  // {0, 1, 2, 3, 4}

class TCodingChain {
 public:
  explicit TCodingChain(std::shared_ptr<TCodingChain> protection = nullptr);
  virtual ~TCodingChain() = default;

  TCodingChain(const TCodingChain&) = delete;
  TCodingChain& operator=(const TCodingChain&) = delete;

  virtual std::string_view ClassName() const { return "TCodingChain"; }

  // The link holds a counted reference, so a linked object lives as long as the link.
  const std::shared_ptr<TCodingChain>& NextProtection() const { return next_protection_; }
  // Raises ECodingChain when the chain from value leads back to this object; the link is then
  // left as it was.
  void SetNextProtection(std::shared_ptr<TCodingChain> value);

  TCodingActions Actions() const { return actions_; }
  void SetActions(TCodingActions actions) { actions_ = actions; }
  bool HasAction(uint8_t action) const { return action <= 7 && ((actions_ >> action) & 1u) != 0; }

  // The chain steps: the base passes each call on to the next object, if there is one.
  virtual void BeginProcessing(TCodingAction action);
  virtual void EndProcessing(TCodingAction action);
  virtual void ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action);

 private:
  std::shared_ptr<TCodingChain> next_protection_;
  TCodingActions actions_ = kDefaultCodingActions;
};

}  // namespace crypto
