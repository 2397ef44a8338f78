#pragma once
// The cipher registry: a list of entries "name=description", each with its cipher class.
// Made on first use with TRijndaelCipher registered under an empty name and description.

#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/cipher.h"

namespace crypto {

struct TCipherRegistryEntry {
  std::string Name;
  std::string Description;
  const TCipherClass* CipherClass;

  // The entry as the registry's string list holds it: name, "=", description.
  std::string Text() const { return Name + "=" + Description; }
};

// A copy of the entries as they are now. The registry may be changed from any thread; a copy
// never changes under its reader.
std::vector<TCipherRegistryEntry> CipherClassRegistry();

// Registers a cipher class; false for no class. An empty name (after trimming) is derived from
// the class name: without a leading "T", without everything up to and including the first "_",
// and without a trailing "Cipher" ("TRijndaelCipher" gives "Rijndael"). An entry that already
// holds the class is replaced; otherwise one is added.
bool AddCipherClass(const TCipherClass* cipher_class, std::string_view name, std::string_view description);

// The name an empty registration name turns into.
std::string CipherNameFromClassName(std::string_view class_name);

}  // namespace crypto
