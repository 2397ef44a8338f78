/*
 * Loads picture files into the picture store and writes each one as a BSE record that wraps its
 * BLIP. LoadFromFile picks the type from the extension and passes the opened file to
 * LoadFromStream. LoadFromStream skips a bitmap's file header, deflates metafiles and takes the
 * MD4 digest of the bytes it stores, and only then replaces the picture's state. BseSize is the
 * exact byte count that WriteBSE appends, header included.
 */
#include "workbook/drawing/mso_picture.h"

#include <zlib.h>

#include "platform/rtl/file.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/md4_hash.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"

namespace workbook {

namespace {

struct TBlipTypeInfo {
  const char* name;
  uint16_t instance;
};

constexpr TBlipTypeInfo kBlipTypes[] = {{"ERROR", 0},    {"UNKNOWN", 0},  {"EMF", 0x3D4}, {"WMF", 0x216},
                                        {"PICT", 0x542}, {"JPEG", 0x46A}, {"PNG", 0x6E0}, {"BMP", 0x7A8}};

constexpr size_t kBitmapFileHeader = 14;

// Empty when there is no dot or the last dot lies in a directory name: in "C:\a.b\pic" the dot
// comes before the last backslash. "pic.png" gives "PNG", and "pic." gives an empty extension.
std::u16string ExtensionOf(std::u16string_view filename) {
  const size_t dot = filename.find_last_of(u'.');
  const size_t slash = filename.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return UpperCaseWideStr(filename.substr(dot + 1));
}

}  // namespace

const char* BlipTypeName(TMSOBlipType type) {
  // Values past msoblipDIB have no table entry and give "ERROR".
  return type <= msoblipDIB ? kBlipTypes[type].name : "ERROR";
}

bool IsMetafile(TMSOBlipType type) {
  return type >= msoblipEMF && type <= msoblipPICT;
}

std::string TMSOPicture::DisplayName() const {
  return "Picture " + std::to_string(id_);
}

// The name is checked before anything is loaded, so a refused name leaves the picture unchanged.
void TMSOPicture::SetFilename(std::u16string_view filename) {
  const std::u16string wanted = UpperCaseWideStr(filename);
  for (const auto& picture : store_) {
    if (UpperCaseWideStr(picture->Filename()) == wanted) {
      throw EXLSError("A picture with this name already exists.");
    }
  }
  LoadFromFile(filename);
}

void TMSOPicture::LoadFromFile(std::u16string_view filename) {
  const std::u16string extension = ExtensionOf(filename);
  TMSOBlipType type = msoblipERROR;
  if (extension == u"EMF") {
    type = msoblipEMF;
  } else if (extension == u"WMF") {
    type = msoblipWMF;
  } else if (extension == u"PICT") {
    type = msoblipPICT;
  } else if (extension == u"JPG" || extension == u"JPEG") {
    type = msoblipJPEG;
  } else if (extension == u"PNG") {
    type = msoblipPNG;
  } else if (extension == u"BMP") {
    type = msoblipDIB;
  } else {
    throw EXLSError("Unknown picture type " + rtl::Utf16ToUtf8(extension));
  }
  rtl::TFileStream file(rtl::Utf16ToUtf8(filename), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(file, filename, type);
}

void TMSOPicture::LoadFromStream(rtl::TStream& stream, std::u16string_view filename, TMSOBlipType type) {
  // Counts only the bytes from the current position on, so the picture is whatever remains of the
  // stream.
  const int64_t size = stream.GetSize() - stream.Position();
  if (ExtensionOf(filename) == u"BMP" && size > kMaxBitmapFileSize) {
    throw EXLSError("Bitmap (BMP) pictures can be max 32767 bytes in size");
  }
  if (size < 0 || size > kMaxPictureFileSize) throw EXLSError("Picture file too large");
  int64_t skip = 0;
  // A DIB is stored without its 14-byte file header: a 2000-byte BMP keeps 1986 bytes, and 1986 is
  // also its recorded size.
  if (type == msoblipDIB) {
    if (size < static_cast<int64_t>(kBitmapFileHeader)) throw EXLSError("Bitmap (BMP) picture too short");
    skip = kBitmapFileHeader;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size - skip));
  if (skip > 0) stream.Seek(skip, rtl::soCurrent);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));

  bool compressed = false;
  if (IsMetafile(type)) {
    // Deflated at level 9 into a buffer of zlib's worst-case size, then cut down to the packed
    // length.
    uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
      throw EXLSError("Can not compress picture");
    }
    packed.resize(packed_size);
    bytes.swap(packed);
    compressed = true;
  }
  // The digest covers the stored bytes, so a metafile's digest is taken over its deflated form.
  TMD4Hash hash;
  hash.Init();
  hash.Update(bytes.data(), bytes.size());
  digest_ = hash.Final();
  // Nothing is assigned until every check and read has passed, so a throw leaves the previous
  // picture intact; the usage mark restarts at zero.
  filename_ = filename;
  type_ = type;
  usage_ = 0;
  size_ = size - skip;
  stored_ = std::move(bytes);
  compressed_ = compressed;
}

int64_t TMSOPicture::BseSize() const {
  // Matches what WriteBSE appends: the 8-byte BSE header, 36 bytes of BSE fields, the BLIP's
  // 8-byte header, the 16-byte digest plus 34 (metafile) or 1 more bytes, then the stored data. A
  // 1000-byte PNG gives 1017 + 44 + 8 = 1069.
  return static_cast<int64_t>(stored_.size()) + (IsMetafile(type_) ? 50 : 17) + 44 + 8;
}

void TMSOPicture::WriteBSE(std::vector<uint8_t>& out) const {
  const auto stored = static_cast<uint32_t>(stored_.size());
  const bool metafile = IsMetafile(type_);
  const uint32_t blip = stored + (metafile ? 50 : 17);
  TByteBuilder bytes(out);
  bytes.Header(2, type_, kEscherBse, blip + 44);
  // The DWord blip + 8 is the BLIP's full size, its 8-byte header included.
  bytes.Byte(type_).Byte(type_).Bytes(digest_).Word(0x00FF).DWord(blip + 8).DWord(usage_).DWord(0);
  bytes.Byte(0).Byte(0).Byte(0x88).Byte(0x02);
  // Types past msoblipDIB take the instance of table entry 0; the record type is kEscherBlipFirst
  // plus the type.
  bytes.Header(0, kBlipTypes[type_ <= msoblipDIB ? type_ : 0].instance,
               static_cast<uint16_t>(kEscherBlipFirst + type_), blip);
  bytes.Bytes(digest_);
  if (metafile) {
    // size_ here is the size before deflating; the stored, deflated size follows.
    bytes.DWord(static_cast<uint32_t>(size_)).DWord(0).DWord(0).DWord(100).DWord(100).DWord(0).DWord(0);
    bytes.DWord(stored).Byte(compressed_ ? 0x00 : 0xFE).Byte(0xFE);
  } else {
    bytes.Byte(0xFF);
  }
  bytes.Bytes(stored_);
}

}  // namespace workbook
