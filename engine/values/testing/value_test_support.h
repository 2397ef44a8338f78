/*
 * Builds source values for conversion tests as raw little-endian bytes, each paired with the base
 * type and source size the converter expects. It also renders converted buffers as short tagged
 * strings, so that expected results can be written as text. Each builder lays out its value as the
 * engine stores it: ordinary texts gain a zero terminator and size -1, while clob texts carry no
 * terminator and pass their byte length. Render checks the size the converter reported against the
 * layout of the type and appends that size when it differs.
 */
#pragma once
// Test helpers: typed source values as raw bytes, and a readable rendering of converted buffers.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/values/base_data_type.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/text_encoding.h"

namespace qvx::test {

struct Raw {
  TQVXBaseDataType type;
  std::vector<uint8_t> bytes;
  int32_t size;  // passed as the source size: -1 unless the type carries no terminator
};

// Copies the object bytes of the value; on the little-endian host they match the stored layout.
template <class T>
Raw Fixed(TQVXBaseDataType type, T value) {
  Raw r{type, std::vector<uint8_t>(sizeof(T)), -1};
  std::memcpy(r.bytes.data(), &value, sizeof(T));
  return r;
}
// Appends one zero byte as the terminator; an embedded zero in s would end the text early when
// read back.
inline Raw Ansi(const std::string& s, TQVXBaseDataType type = bdtString) {
  Raw r{type, std::vector<uint8_t>(s.begin(), s.end()), -1};
  r.bytes.push_back(0);
  return r;
}
inline Raw Wide(const std::u16string& s, TQVXBaseDataType type = bdtWideString) {
  // Allocates one code unit more than the text and leaves it zeroed, which gives the two-byte
  // terminator.
  Raw r{type, std::vector<uint8_t>((s.size() + 1) * 2), -1};
  std::memcpy(r.bytes.data(), s.data(), s.size() * 2);
  return r;
}
// Clob values hold their text without terminator; their size bounds them.
inline Raw Clob(const std::string& s) {
  return Raw{bdtClob, std::vector<uint8_t>(s.begin(), s.end()), static_cast<int32_t>(s.size())};
}
inline Raw WideClob(const std::u16string& s) {
  // The size counts bytes, two per code unit, e.g. u"ab" gives 4.
  Raw r{bdtWideClob, std::vector<uint8_t>(s.size() * 2), static_cast<int32_t>(s.size() * 2)};
  std::memcpy(r.bytes.data(), s.data(), s.size() * 2);
  return r;
}
inline Raw I8(int8_t v) {
  return Fixed(bdtInt8, v);
}
inline Raw I16(int16_t v) {
  return Fixed(bdtInt16, v);
}
inline Raw I32(int32_t v) {
  return Fixed(bdtInt32, v);
}
inline Raw I64(int64_t v) {
  return Fixed(bdtInt64, v);
}
inline Raw U8(uint8_t v) {
  return Fixed(bdtUInt8, v);
}
inline Raw U16(uint16_t v) {
  return Fixed(bdtUInt16, v);
}
inline Raw U32(uint32_t v) {
  return Fixed(bdtUInt32, v);
}
inline Raw F32(float v) {
  return Fixed(bdtSingle, v);
}
inline Raw F64(double v) {
  return Fixed(bdtDouble, v);
}
inline Raw Ext(long double v) {
  // Takes kExtendedSize bytes rather than sizeof(long double), which pads past the 10-byte format.
  Raw r{bdtExtended, std::vector<uint8_t>(kExtendedSize), -1};
  StoreExtended(r.bytes.data(), v);
  return r;
}
// A currency value is held as a double.
inline Raw Curr(double v) {
  return Fixed(bdtCurrency, v);
}
inline Raw Date(int32_t day) {
  return Fixed(bdtDate, day);
}
inline Raw Time(int32_t ms) {
  return Fixed(bdtTime, ms);
}
inline Raw DT(int32_t day, int32_t ms) {
  return Fixed(bdtDateTime, TQVXDateTimeRec{day, ms});
}
// A logical value is a 16-bit integer.
inline Raw Bool(int16_t v) {
  return Fixed(bdtLogical, v);
}
// Byte values get a trailing zero just as 8-bit texts do.
inline Raw Bytes(TQVXBaseDataType type, const std::string& s) {
  Raw r{type, std::vector<uint8_t>(s.begin(), s.end()), -1};
  r.bytes.push_back(0);
  return r;
}

// The shortest text that reads back as the same value of its type.
template <class T>
std::string Number(T v) {
  char text[64];
  // Integral values below 1e18 print without an exponent or fraction, e.g. 3.0 gives "3".
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(static_cast<long double>(v)) < 1e18L) {
    std::snprintf(text, sizeof text, "%.0Lf", static_cast<long double>(v));
    return text;
  }
  // Otherwise the precision grows until the text, narrowed back to T, compares equal; NaN never
  // compares equal, so the isnan test ends the loop at precision 1.
  for (int precision = 1; precision <= 21; ++precision) {
    std::snprintf(text, sizeof text, "%.*Lg", precision, static_cast<long double>(v));
    if (static_cast<T>(std::strtold(text, nullptr)) == v || std::isnan(v)) break;
  }
  return text;
}

// "text", integers in decimal, floats with 17 digits, D:day, T:ms, DT:day,ms, L:raw, C:amount,
// B:bytes; the size is checked against the layout of the type.
inline std::string Render(const uint8_t* p, int32_t size, TQVXBaseDataType type) {
  // Appends the actual size when it differs, e.g. "'ab' (size 4)" when a two-letter text came with
  // 4 bytes instead of 3.
  const auto expect_size = [&](int32_t n, std::string s) {
    return size == n ? s : s + " (size " + std::to_string(size) + ")";
  };
  switch (type) {
    case bdtFixedChar:
    case bdtString: {
      // Reads within size, so the expected size is the text length plus its terminator.
      const std::string s(AnsiTextOf(p, size));
      return expect_size(static_cast<int32_t>(s.size()) + 1, "'" + s + "'");
    }
    case bdtFixedWideChar:
    case bdtWideString: {
      const std::u16string s = WideTextOf(p, size);
      // The expected size is (units + 1) x 2, counting the two-byte terminator.
      return expect_size(static_cast<int32_t>(s.size() + 1) * 2, "w'" + rtl::Utf16ToUtf8(s) + "'");
    }
    case bdtInt8:
      return expect_size(1, std::to_string(LoadValue<int8_t>(p)));
    case bdtInt16:
      return expect_size(2, std::to_string(LoadValue<int16_t>(p)));
    case bdtInt32:
      return expect_size(4, std::to_string(LoadValue<int32_t>(p)));
    case bdtInt64:
      return expect_size(8, std::to_string(LoadValue<int64_t>(p)));
    case bdtUInt8:
      return expect_size(1, std::to_string(LoadValue<uint8_t>(p)));
    case bdtUInt16:
      return expect_size(2, std::to_string(LoadValue<uint16_t>(p)));
    case bdtUInt32:
      return expect_size(4, std::to_string(LoadValue<uint32_t>(p)));
    case bdtSingle:
      return expect_size(4, "f" + Number(LoadValue<float>(p)));
    case bdtDouble:
      return expect_size(8, Number(LoadValue<double>(p)));
    case bdtExtended:
      return expect_size(10, "x" + Number(LoadExtended(p)));
    case bdtCurrency:
      return expect_size(8, "C:" + Number(LoadValue<double>(p)));
    case bdtDate:
      return expect_size(4, "D:" + std::to_string(LoadValue<int32_t>(p)));
    case bdtTime:
      return expect_size(4, "T:" + std::to_string(LoadValue<int32_t>(p)));
    case bdtDateTime: {
      const auto rec = LoadValue<TQVXDateTimeRec>(p);
      return expect_size(8, "DT:" + std::to_string(rec.DayNumber) + "," + std::to_string(rec.Milliseconds));
    }
    case bdtLogical:
      return expect_size(2, "L:" + std::to_string(LoadValue<int16_t>(p)));
    // Any other type, blobs and bytes included, prints every byte within size as two lowercase hex
    // digits, without a size check.
    default: {
      std::string s = "B:";
      for (int32_t i = 0; i < size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", p[i]);
        s += hex;
      }
      return s;
    }
  }
}

}  // namespace qvx::test
