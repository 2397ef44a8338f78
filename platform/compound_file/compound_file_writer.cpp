/*
 * Plans and writes a version-3 compound document from streams held in memory. PlanLayout checks
 * the names and sizes, sizes every region and gives each stream its first sector or mini sector.
 * The writer functions then emit the header, FAT, DIFAT, directory, mini FAT, mini stream and
 * regular stream bodies in that fixed order through one SectorOutput, so each region lands at the
 * sector numbers the plan gave it. The Layout is the only shared state: each writer rebuilds its
 * chains from it and from the stream sizes. CompoundFileSize runs the same plan without writing,
 * so its byte count equals what WriteCompoundFile emits.
 */
#include "platform/compound_file/compound_file_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/compound_file/directory_tree.h"
#include "platform/compound_file/ole_error.h"
#include "platform/compound_file/stream_name.h"
#include "platform/rtl/byte_order.h"

namespace compound_file {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
// 128 four-byte sector numbers fit in a 512-byte sector; the mini FAT uses the same count.
constexpr uint32_t kEntriesPerFatSector = kSectorSize / 4;
constexpr uint32_t kEntriesPerDifatSector = kEntriesPerFatSector - 1;  // the last word chains
// The header itself lists the first 109 FAT sector numbers, and DIFAT sectors are needed only
// beyond that.
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDirectoryEntrySize = 128;
constexpr uint32_t kEntriesPerDirectorySector = kSectorSize / kDirectoryEntrySize;

// Larger values are markers, not sectors, so a document may use sector numbers 0 through this
// value only.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

uint64_t DivideUp(uint64_t value, uint64_t unit) {
  return (value + unit - 1) / unit;
}

// Zero-length streams go to neither the mini stream nor regular sectors, and their start stays
// kEndOfChain; a stream of exactly 4096 bytes goes to regular sectors.
bool InMiniStream(uint64_t size) {
  return size > 0 && size < kMiniStreamCutoff;
}

// Where everything goes: FAT sectors first, then DIFAT, directory, mini FAT, mini stream and the
// regular streams in directory order, each a run of consecutive sectors.
struct Layout {
  uint64_t fat_sectors = 0;
  uint64_t difat_sectors = 0;
  uint64_t directory_sectors = 0;
  uint64_t mini_fat_sectors = 0;
  uint64_t mini_stream_sectors = 0;
  // Each stream is rounded up to 64 bytes on its own: streams of 10 and 70 bytes take 1 + 2 = 3
  // mini sectors.
  uint64_t mini_sectors = 0;    // in use by the small streams
  // For a small stream this is a mini sector index within the mini stream, not a file sector.
  std::vector<uint32_t> start;  // per stream: first sector or mini sector, kEndOfChain for none
  // The header is not counted: sector n sits at file offset (n + 1) * 512.
  uint64_t total_sectors = 0;

  // Each First* adds up the sizes of the regions before it, which fixes the order of the regions
  // in the file.
  uint64_t FirstDifat() const { return fat_sectors; }
  uint64_t FirstDirectory() const { return fat_sectors + difat_sectors; }
  uint64_t FirstMiniFat() const { return FirstDirectory() + directory_sectors; }
  uint64_t FirstMiniStream() const { return FirstMiniFat() + mini_fat_sectors; }
  uint64_t FirstRegularStream() const { return FirstMiniStream() + mini_stream_sectors; }
};

// Every name valid and no two equal in the directory's order: the tree and the fixed-size
// name field depend on it.
void CheckNames(const std::vector<CompoundStreamData>& streams) {
  std::vector<std::u16string> keys;
  keys.reserve(streams.size());
  for (const CompoundStreamData& stream : streams) {
    CheckStreamName(stream.name);
    // Upper-cased keys make names that differ only in case count as duplicates.
    keys.push_back(StreamNameKey(stream.name));
  }
  std::sort(keys.begin(), keys.end());
  // After sorting, any two equal keys are neighbours, so one adjacent_find finds every duplicate.
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
    throw EOleSysError("A stream of that name already exists", STG_E_FILEALREADYEXISTS);
  }
}

Layout PlanLayout(const std::vector<CompoundStreamData>& streams) {
  CheckNames(streams);
  Layout layout;
  layout.start.assign(streams.size(), kEndOfChain);
  uint64_t regular_sectors = 0;
  for (const CompoundStreamData& stream : streams) {
    const uint64_t size = stream.bytes.size();
    // A size of exactly 0xFFFFFFFF still passes, because the directory entry records sizes in 32
    // bits.
    if (size > 0xFFFFFFFFu) {
      throw EOleSysError("A stream of a compound document must stay below 4 GiB", STG_E_DOCFILETOOLARGE);
    }
    if (InMiniStream(size)) {
      layout.mini_sectors += DivideUp(size, kMiniSectorSize);
    } else {
      regular_sectors += DivideUp(size, kSectorSize);
    }
  }
  // The root entry takes one slot, and each sector holds 4 entries: 3 streams give 4 entries and 1
  // sector, while 4 streams give 5 entries and 2 sectors.
  layout.directory_sectors = DivideUp(streams.size() + 1, kEntriesPerDirectorySector);
  layout.mini_fat_sectors = DivideUp(layout.mini_sectors, kEntriesPerFatSector);
  // 8 mini sectors fit in a sector: 10 mini sectors are 640 bytes, which need 2 sectors.
  layout.mini_stream_sectors = DivideUp(layout.mini_sectors * kMiniSectorSize, kSectorSize);
  const uint64_t data_sectors =
      layout.directory_sectors + layout.mini_fat_sectors + layout.mini_stream_sectors + regular_sectors;

  // The FAT must also map its own sectors and those of the DIFAT: grow both until they fit.
  uint64_t fat = 1;
  uint64_t difat = 0;
  // fat only grows, so the loop ends. For example, 300 data sectors give needed = DivideUp(301,
  // 128) = 3, so fat becomes 3; then DivideUp(303, 128) = 3 and the loop stops.
  for (;;) {
    // FAT sectors beyond the header's 109 take 127 per DIFAT sector: fat = 240 leaves 131, which
    // needs 2 DIFAT sectors.
    difat = fat > kHeaderDifatEntries ? DivideUp(fat - kHeaderDifatEntries, kEntriesPerDifatSector) : 0;
    const uint64_t needed = DivideUp(data_sectors + fat + difat, kEntriesPerFatSector);
    if (needed <= fat) break;
    fat = needed;
  }
  layout.fat_sectors = fat;
  layout.difat_sectors = difat;
  layout.total_sectors = data_sectors + fat + difat;
  // This bound also keeps every start stored below within 32 bits.
  if (layout.total_sectors > uint64_t{kMaxRegularSector} + 1) {
    throw EOleSysError("The compound document is too large", STG_E_DOCFILETOOLARGE);
  }

  // Starts are handed out in directory order, the same order in which WriteMiniStream and
  // WriteRegularStreams emit the bodies.
  uint64_t next_mini = 0;
  uint64_t next_regular = layout.FirstRegularStream();
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint64_t size = streams[i].bytes.size();
    if (size == 0) continue;
    if (InMiniStream(size)) {
      layout.start[i] = static_cast<uint32_t>(next_mini);
      next_mini += DivideUp(size, kMiniSectorSize);
    } else {
      layout.start[i] = static_cast<uint32_t>(next_regular);
      next_regular += DivideUp(size, kSectorSize);
    }
  }
  return layout;
}

// Marks a chain of count consecutive sectors from first in an allocation table.
void ChainRun(std::vector<uint32_t>& table, uint64_t first, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    // With first = 5 and count = 3, entries 5→6, 6→7 and 7→kEndOfChain are written; a count of 0
    // writes nothing.
    table[first + i] = i + 1 < count ? static_cast<uint32_t>(first + i + 1) : kEndOfChain;
  }
}

// Collects output in sector-sized pieces and hands it to the sink in large blocks.
class SectorOutput {
 public:
  // The sink is held by reference and must outlive the object.
  explicit SectorOutput(rtl::TStream& sink) : sink_(sink) { buffer_.reserve(kBlock); }

  void Append(const uint8_t* data, size_t count) {
    while (count > 0) {
      // The direct path is taken only when nothing is buffered, so bytes keep their order. It
      // sends whole multiples of 64 KiB, capped at 1 GiB so the count fits int32_t, and the
      // remainder is buffered.
      if (buffer_.empty() && count >= kBlock) {
        // Large stream bodies go straight to the sink.
        const size_t direct = std::min<size_t>(count / kBlock * kBlock, kMaxTransfer);
        sink_.WriteBuffer(data, static_cast<int32_t>(direct));
        data += direct;
        count -= direct;
        continue;
      }
      const size_t piece = std::min(count, kBlock - buffer_.size());
      buffer_.insert(buffer_.end(), data, data + piece);
      data += piece;
      count -= piece;
      if (buffer_.size() == kBlock) Flush();
    }
  }
  void AppendWord(uint32_t value) {
    uint8_t bytes[4];
    rtl::StoreLE32(bytes, value);
    Append(bytes, 4);
  }
  void AppendZeros(size_t count) {
    static constexpr std::array<uint8_t, kSectorSize> kZeros{};
    while (count > 0) {
      const size_t piece = std::min<size_t>(count, kZeros.size());
      Append(kZeros.data(), piece);
      count -= piece;
    }
  }
  // Fills up to the next multiple of unit.
  void PadTo(uint64_t written, uint64_t unit) { AppendZeros((unit - written % unit) % unit); }
  // Bytes still buffered reach the sink only through this call, so a writer must call it last.
  void Flush() {
    if (!buffer_.empty()) sink_.WriteBuffer(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  static constexpr size_t kMaxTransfer = size_t{1} << 30;
  rtl::TStream& sink_;
  std::vector<uint8_t> buffer_;
};

// The memset leaves zeros in the name's terminator, the class id, the flags and the time stamps.
// The length field counts bytes including the terminator, so "Root Entry" (10 units) gives 22. A
// name of at most 31 units fits the 64-byte field.
void StoreDirectoryEntry(uint8_t* entry, const std::u16string& name, uint8_t type, const TreeLinks& links,
                         uint32_t child, uint32_t start, uint64_t size) {
  std::memset(entry, 0, kDirectoryEntrySize);
  for (size_t i = 0; i < name.size(); ++i) rtl::StoreLE16(entry + 2 * i, name[i]);
  rtl::StoreLE16(entry + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
  entry[66] = type;
  entry[67] = static_cast<uint8_t>(links.color);
  rtl::StoreLE32(entry + 68, links.left);
  rtl::StoreLE32(entry + 72, links.right);
  rtl::StoreLE32(entry + 76, child);
  rtl::StoreLE32(entry + 116, start);
  rtl::StoreLE64(entry + 120, size);
}

// The type stays 0 (unused), and all three links point nowhere.
void StoreUnusedEntry(uint8_t* entry) {
  std::memset(entry, 0, kDirectoryEntrySize);
  rtl::StoreLE32(entry + 68, kNoStream);
  rtl::StoreLE32(entry + 72, kNoStream);
  rtl::StoreLE32(entry + 76, kNoStream);
}

void WriteHeader(SectorOutput& out, const Layout& layout) {
  std::array<uint8_t, kSectorSize> header{};
  static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), kSignature, sizeof kSignature);
  rtl::StoreLE16(&header[24], 0x003E);  // minor version
  rtl::StoreLE16(&header[26], 0x0003);  // major version 3
  rtl::StoreLE16(&header[28], 0xFFFE);  // little-endian byte order mark
  rtl::StoreLE16(&header[30], 9);       // 2^9 = 512-byte sectors
  rtl::StoreLE16(&header[32], 6);       // 2^6 = 64-byte mini sectors
  // 34..39 reserved; 40 directory sector count stays 0 in version 3
  rtl::StoreLE32(&header[44], static_cast<uint32_t>(layout.fat_sectors));
  // The directory chain starts right after the FAT and DIFAT sectors.
  rtl::StoreLE32(&header[48], static_cast<uint32_t>(layout.FirstDirectory()));
  // 52 transaction signature 0
  rtl::StoreLE32(&header[56], kMiniStreamCutoff);
  rtl::StoreLE32(&header[60],
                 layout.mini_fat_sectors > 0 ? static_cast<uint32_t>(layout.FirstMiniFat()) : kEndOfChain);
  rtl::StoreLE32(&header[64], static_cast<uint32_t>(layout.mini_fat_sectors));
  rtl::StoreLE32(&header[68],
                 layout.difat_sectors > 0 ? static_cast<uint32_t>(layout.FirstDifat()) : kEndOfChain);
  rtl::StoreLE32(&header[72], static_cast<uint32_t>(layout.difat_sectors));
  for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
    // FAT sectors come first in the layout, so FAT sector i is file sector i, and unused places
    // are marked free.
    rtl::StoreLE32(&header[76 + 4 * i], i < layout.fat_sectors ? i : kFreeSector);
  }
  out.Append(header.data(), header.size());
}

void WriteFat(SectorOutput& out, const Layout& layout, const std::vector<CompoundStreamData>& streams) {
  // The table covers whole FAT sectors, so entries past total_sectors stay free.
  std::vector<uint32_t> fat(layout.fat_sectors * kEntriesPerFatSector, kFreeSector);
  for (uint64_t s = 0; s < layout.fat_sectors; ++s) fat[s] = kFatSector;
  for (uint64_t s = 0; s < layout.difat_sectors; ++s) fat[layout.FirstDifat() + s] = kDifatSector;
  ChainRun(fat, layout.FirstDirectory(), layout.directory_sectors);
  ChainRun(fat, layout.FirstMiniFat(), layout.mini_fat_sectors);
  ChainRun(fat, layout.FirstMiniStream(), layout.mini_stream_sectors);
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint64_t size = streams[i].bytes.size();
    // Zero-length and mini streams have no FAT chain: the mini FAT chains the mini streams.
    if (size > 0 && !InMiniStream(size)) {
      ChainRun(fat, layout.start[i], DivideUp(size, kSectorSize));
    }
  }
  for (const uint32_t entry : fat) out.AppendWord(entry);
}

void WriteDifat(SectorOutput& out, const Layout& layout) {
  // The DIFAT carries on from FAT sector 109. Each sector lists 127 FAT sector numbers and then
  // the next DIFAT sector, or kEndOfChain after the last one.
  uint64_t fat_index = kHeaderDifatEntries;
  for (uint64_t d = 0; d < layout.difat_sectors; ++d) {
    for (uint32_t i = 0; i < kEntriesPerDifatSector; ++i, ++fat_index) {
      out.AppendWord(fat_index < layout.fat_sectors ? static_cast<uint32_t>(fat_index) : kFreeSector);
    }
    out.AppendWord(d + 1 < layout.difat_sectors ? static_cast<uint32_t>(layout.FirstDifat() + d + 1)
                                                : kEndOfChain);
  }
}

void WriteDirectory(SectorOutput& out, const Layout& layout, const std::vector<CompoundStreamData>& streams) {
  std::vector<std::u16string> names;
  names.reserve(streams.size());
  for (const CompoundStreamData& stream : streams) names.push_back(stream.name);
  // The root is entry 0, so stream i is written as entry i + 1, which matches first_entry = 1.
  const SiblingTree tree = BuildSiblingTree(names, 1);

  std::array<uint8_t, kDirectoryEntrySize> entry{};
  // The root's size is the padded length of the mini stream's contents, mini_sectors * 64, not its
  // length in whole sectors.
  StoreDirectoryEntry(
      entry.data(), u"Root Entry", kTypeRoot, TreeLinks{}, tree.top,
      layout.mini_stream_sectors > 0 ? static_cast<uint32_t>(layout.FirstMiniStream()) : kEndOfChain,
      layout.mini_sectors * kMiniSectorSize);
  out.Append(entry.data(), entry.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    StoreDirectoryEntry(entry.data(), streams[i].name, kTypeStream, tree.links[i], kNoStream, layout.start[i],
                        streams[i].bytes.size());
    out.Append(entry.data(), entry.size());
  }
  // The last directory sector is filled up with unused entries.
  const uint64_t slots = layout.directory_sectors * kEntriesPerDirectorySector;
  for (uint64_t i = streams.size() + 1; i < slots; ++i) {
    StoreUnusedEntry(entry.data());
    out.Append(entry.data(), entry.size());
  }
}

void WriteMiniFat(SectorOutput& out, const Layout& layout, const std::vector<CompoundStreamData>& streams) {
  // With no mini streams the header records kEndOfChain as the mini FAT start and writes no mini
  // FAT sectors.
  if (layout.mini_fat_sectors == 0) return;
  std::vector<uint32_t> mini_fat(layout.mini_fat_sectors * kEntriesPerFatSector, kFreeSector);
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint64_t size = streams[i].bytes.size();
    // The chains use mini sector numbers that count from the start of the mini stream.
    if (InMiniStream(size)) ChainRun(mini_fat, layout.start[i], DivideUp(size, kMiniSectorSize));
  }
  for (const uint32_t entry : mini_fat) out.AppendWord(entry);
}

void WriteMiniStream(SectorOutput& out, const Layout& layout,
                     const std::vector<CompoundStreamData>& streams) {
  if (layout.mini_stream_sectors == 0) return;
  uint64_t written = 0;
  for (const CompoundStreamData& stream : streams) {
    if (!InMiniStream(stream.bytes.size())) continue;
    out.Append(stream.bytes.data(), stream.bytes.size());
    written += stream.bytes.size();
    out.PadTo(written, kMiniSectorSize);
    // A 100-byte stream is padded by 28 bytes, so written becomes 128, the mini sector offset at
    // which PlanLayout put the next small stream.
    written = DivideUp(written, kMiniSectorSize) * kMiniSectorSize;
  }
  // The last sector of the mini stream is padded to 512 bytes.
  out.PadTo(written, kSectorSize);
}

void WriteRegularStreams(SectorOutput& out, const std::vector<CompoundStreamData>& streams) {
  for (const CompoundStreamData& stream : streams) {
    const uint64_t size = stream.bytes.size();
    // This is the same filter and order PlanLayout used for the starts, so each body lands at its
    // planned sector.
    if (size == 0 || InMiniStream(size)) continue;
    out.Append(stream.bytes.data(), stream.bytes.size());
    out.PadTo(size, kSectorSize);
  }
}

}  // namespace

uint64_t CompoundFileSize(const std::vector<CompoundStreamData>& streams) {
  // The extra sector is the 512-byte header.
  return (PlanLayout(streams).total_sectors + 1) * kSectorSize;
}

void WriteCompoundFile(const std::vector<CompoundStreamData>& streams, rtl::TStream& sink) {
  // The plan raises its name and size errors before any byte reaches the sink.
  const Layout layout = PlanLayout(streams);
  SectorOutput out(sink);
  // The writers must run in the order the Layout places the regions, because each one appends
  // directly after the last.
  WriteHeader(out, layout);
  WriteFat(out, layout, streams);
  WriteDifat(out, layout);
  WriteDirectory(out, layout, streams);
  WriteMiniFat(out, layout, streams);
  WriteMiniStream(out, layout, streams);
  WriteRegularStreams(out, streams);
  out.Flush();
}

}  // namespace compound_file
