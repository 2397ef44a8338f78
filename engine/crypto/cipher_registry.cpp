/*
 * Keeps the process-wide cipher registry in a function-local static list guarded by a mutex. The
 * list is built on first use with one TRijndaelCipher entry, named by CipherNameFromClassName and
 * with an empty description. AddCipherClass trims the name, falls back to the derived name, then
 * replaces the entry holding that class or appends one. CipherClassRegistry hands out a copy taken
 * under the lock.
 */
#include "engine/crypto/cipher_registry.h"

#include <algorithm>
#include <mutex>

#include "engine/crypto/rijndael_cipher.h"

namespace crypto {

namespace {

// Strips the six ASCII whitespace characters from both ends, so all-blank text becomes empty.
std::string_view Trim(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

struct CipherList {
  std::mutex mutex;
  std::vector<TCipherRegistryEntry> entries;
};

CipherList& TheCipherList() {
  static CipherList registry{
      {}, {{CipherNameFromClassName(TRijndaelCipher::Class().ClassName), "", &TRijndaelCipher::Class()}}};
  return registry;
}

}  // namespace

// The leading T goes before the underscore search, and the suffix is cut only if something stays
// before it: "TCipher" gives "Cipher", not an empty name.
std::string CipherNameFromClassName(std::string_view class_name) {
  std::string_view name = class_name;
  if (!name.empty() && name.front() == 'T') name.remove_prefix(1);
  if (const size_t underscore = name.find('_'); underscore != std::string_view::npos) {
    name.remove_prefix(underscore + 1);
  }
  constexpr std::string_view kSuffix = "Cipher";
  if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
  return std::string(name);
}

std::vector<TCipherRegistryEntry> CipherClassRegistry() {
  CipherList& registry = TheCipherList();
  std::lock_guard guard(registry.mutex);
  return registry.entries;
}

bool AddCipherClass(const TCipherClass* cipher_class, std::string_view name, std::string_view description) {
  if (cipher_class == nullptr) return false;
  std::string entry_name(Trim(name));
  if (entry_name.empty()) entry_name = CipherNameFromClassName(cipher_class->ClassName);
  TCipherRegistryEntry entry{std::move(entry_name), std::string(description), cipher_class};
  CipherList& registry = TheCipherList();
  std::lock_guard guard(registry.mutex);
  auto& entries = registry.entries;
  auto existing = std::find_if(entries.begin(), entries.end(),
                               [&](const TCipherRegistryEntry& e) { return e.CipherClass == cipher_class; });
  // Entries are matched by class pointer, not by name, so two classes may be listed under one
  // name.
  if (existing != entries.end()) {
    *existing = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace crypto
