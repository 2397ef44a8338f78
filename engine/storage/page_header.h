#pragma once
// The 40-byte header at the start of every page of a database file. Managers whose pages have
// no header (memory and temporary databases) still get the first 32 bytes initialised; their
// data part simply overwrites them.

#include <cstdint>

#include "platform/rtl/byte_order.h"

namespace qvx::page_header {

inline constexpr uint16_t kSize = 40;
// Bytes that every new buffer receives, header or not.
inline constexpr int32_t kInitialisedBytes = 32;

inline constexpr int32_t kMagicOffset = 0;         // "QVXP"
inline constexpr int32_t kWriteCounterOffset = 4;  // int32
inline constexpr int32_t kPageTypeOffset = 8;      // uint16
inline constexpr int32_t kNextPageOffset = 10;     // int32, -1 = end of chain
inline constexpr int32_t kDataCrcOffset = 14;      // uint32, CRC of the plain data part
inline constexpr int32_t kAlgorithmOffset = 20;    // uint8, cipher of the data part
inline constexpr int32_t kOwnerTableOffset = 22;   // int32, -1 = none

// A page whose read failed carries this counter in memory.
inline constexpr int32_t kFailedReadCounter = 0x7FFFFFFF;
// Counters in the file stay below this value: reaching it starts again at 0.
inline constexpr int32_t kCounterWrapValue = 0x7FFFFFFD;
// New pages start from a random counter below this bound.
inline constexpr int32_t kRandomCounterBound = 0x3FFFFFFF;

// Writes the initial values of the first 32 bytes.
inline void Init(uint8_t* buffer) {
  buffer[0] = 'Q';
  buffer[1] = 'V';
  buffer[2] = 'X';
  buffer[3] = 'P';
  rtl::StoreLEInt32(buffer + kWriteCounterOffset, 0);
  rtl::StoreLE16(buffer + kPageTypeOffset, 0);
  rtl::StoreLEInt32(buffer + kNextPageOffset, -1);
  rtl::StoreLE32(buffer + kDataCrcOffset, 0);
  buffer[18] = buffer[19] = buffer[20] = buffer[21] = 0;
  rtl::StoreLEInt32(buffer + kOwnerTableOffset, -1);
  rtl::StoreLEInt32(buffer + 26, -1);
  rtl::StoreLEInt16(buffer + 30, 0);
}

inline int32_t WriteCounter(const uint8_t* buffer) {
  return rtl::LoadLEInt32(buffer + kWriteCounterOffset);
}
inline void SetWriteCounter(uint8_t* buffer, int32_t value) {
  rtl::StoreLEInt32(buffer + kWriteCounterOffset, value);
}
inline uint16_t PageType(const uint8_t* buffer) {
  return rtl::LoadLE16(buffer + kPageTypeOffset);
}
inline void SetPageType(uint8_t* buffer, uint16_t value) {
  rtl::StoreLE16(buffer + kPageTypeOffset, value);
}
inline int32_t NextPage(const uint8_t* buffer) {
  return rtl::LoadLEInt32(buffer + kNextPageOffset);
}
inline void SetNextPage(uint8_t* buffer, int32_t value) {
  rtl::StoreLEInt32(buffer + kNextPageOffset, value);
}
inline uint32_t DataCrc(const uint8_t* buffer) {
  return rtl::LoadLE32(buffer + kDataCrcOffset);
}
inline void SetDataCrc(uint8_t* buffer, uint32_t value) {
  rtl::StoreLE32(buffer + kDataCrcOffset, value);
}
inline uint8_t Algorithm(const uint8_t* buffer) {
  return buffer[kAlgorithmOffset];
}
inline void SetAlgorithm(uint8_t* buffer, uint8_t value) {
  buffer[kAlgorithmOffset] = value;
}
inline int32_t OwnerTable(const uint8_t* buffer) {
  return rtl::LoadLEInt32(buffer + kOwnerTableOffset);
}
inline void SetOwnerTable(uint8_t* buffer, int32_t value) {
  rtl::StoreLEInt32(buffer + kOwnerTableOffset, value);
}

// The counter a page is stored with after one more write: 0x7FFFFFFD starts again at 0.
inline int32_t NextWriteCounter(int32_t counter) {
  if (counter >= kCounterWrapValue - 1 || counter < 0) return 0;
  return counter + 1;
}

}  // namespace qvx::page_header
