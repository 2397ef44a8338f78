/*
 * Base chain links: each step is passed on unchanged to the next object, so every link sees
 * BeginProcessing, ProcessBlock and EndProcessing in link order. SetNextProtection refuses any
 * link that would close a cycle.
 */
#include "engine/crypto/coding_chain.h"

#include <utility>

#include "engine/crypto/crypto_errors.h"

namespace crypto {

TCodingChain::TCodingChain(std::shared_ptr<TCodingChain> protection) {
  SetNextProtection(std::move(protection));
}

void TCodingChain::SetNextProtection(std::shared_ptr<TCodingChain> value) {
  if (value == next_protection_) return;
  // Walks the chain that would hang below this object. Meeting this object, including when value
  // is this object itself, means the chain would loop forever, so the old link is kept.
  for (const TCodingChain* link = value.get(); link != nullptr; link = link->next_protection_.get()) {
    if (link == this) throw ECodingChain("Circular Protection detected, Protection Object is invalid.");
  }
  next_protection_ = std::move(value);
}

void TCodingChain::BeginProcessing(TCodingAction action) {
  if (next_protection_) next_protection_->BeginProcessing(action);
}

void TCodingChain::EndProcessing(TCodingAction action) {
  if (next_protection_) next_protection_->EndProcessing(action);
}

void TCodingChain::ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) {
  if (next_protection_) next_protection_->ProcessBlock(buffer, size, action);
}

}  // namespace crypto
