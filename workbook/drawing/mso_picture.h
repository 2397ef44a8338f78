#pragma once
// TMSOPicture: a picture of the workbook's picture store. It is read from a file (bitmaps as
// they are, metafiles deflated), named by the MD4 digest of its stored bytes and written as a
// BSE record holding its BLIP.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/stream.h"

namespace workbook {

enum TMSOBlipType : uint8_t {
  msoblipERROR = 0,
  msoblipUNKNOWN = 1,
  msoblipEMF = 2,
  msoblipWMF = 3,
  msoblipPICT = 4,
  msoblipJPEG = 5,
  msoblipPNG = 6,
  msoblipDIB = 7,
};

// "ERROR", "UNKNOWN", "EMF", ...
const char* BlipTypeName(TMSOBlipType type);
bool IsMetafile(TMSOBlipType type);

// The largest picture file the store reads: its records must stay within 32-bit lengths.
inline constexpr int64_t kMaxPictureFileSize = 0x7FFF0000;
// Bitmap files are refused beyond this size.
inline constexpr int64_t kMaxBitmapFileSize = 32767;

class TMSOPicture {
 public:
  // store is the list of the picture store that holds the picture.
  TMSOPicture(const std::vector<std::unique_ptr<TMSOPicture>>& store, int32_t id) : store_(store), id_(id) {}

  int32_t ID() const { return id_; }
  // "Picture " and the ID.
  std::string DisplayName() const;

  const std::u16string& Filename() const { return filename_; }
  // Raises "A picture with this name already exists." when a picture of the store (this one
  // included) has the name, letter case ignored; otherwise loads the file.
  void SetFilename(std::u16string_view filename);
  // Maps the extension to a picture type ("Unknown picture type " and the extension otherwise)
  // and reads the file through the platform's file layer.
  void LoadFromFile(std::u16string_view filename);
  // Reads the picture from stream; the size is checked before anything is read.
  void LoadFromStream(rtl::TStream& stream, std::u16string_view filename, TMSOBlipType type);

  TMSOBlipType PictureType() const { return type_; }
  uint32_t UsageMark() const { return usage_; }
  void SetUsageMark(uint32_t mark) { usage_ = mark; }
  const std::vector<uint8_t>& StoredBytes() const { return stored_; }
  int64_t PictureSize() const { return size_; }
  bool Compressed() const { return compressed_; }
  const std::array<uint8_t, 16>& Digest() const { return digest_; }

  // The BSE record with its BLIP, header included.
  int64_t BseSize() const;
  void WriteBSE(std::vector<uint8_t>& out) const;

 private:
  const std::vector<std::unique_ptr<TMSOPicture>>& store_;
  int32_t id_;
  std::u16string filename_;
  TMSOBlipType type_ = msoblipERROR;
  uint32_t usage_ = 0;
  std::vector<uint8_t> stored_;
  int64_t size_ = 0;
  bool compressed_ = false;
  std::array<uint8_t, 16> digest_{};
};

}  // namespace workbook
