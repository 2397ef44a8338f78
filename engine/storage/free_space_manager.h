#pragma once
// TQVXDatabaseFreeSpaceManager: which pages of a database file are in use, kept in map pages
// inside the file. PFS pages hold one bit per page (1 = in use); EAM pages hold two bits per
// extent of E pages (3 = full, 1 = has a free page, 0 = not described yet). The file grows in
// steps when no free page is left and gives trailing free pages back in whole steps.
//
// Map pages never pass through the page cache and are never enciphered: the manager reads them
// into its own page objects and writes a page back at once when a byte changed, under the
// database lock, starting from the header as stored. When other processes may change the file
// the map pages read are kept only for one operation; when none can (single-user or exclusive)
// they stay in memory, written through, so that a long run of allocations reads no map page
// twice.
//
// The sole writer of a file goes further: an allocation that finds a free page inside the file
// changes the kept maps and the header's last used page in memory only, without the lock or a
// look at the file, and the changes go to the file together before the next commit writes a
// page (WriteDeferredChanges), or before any other operation of the maps. Every other operation
// (growth, freeing, recounting) writes through as described above, except the sole writer's
// growth of a file whose syncs are held back: no state of such a file between its commits is
// relied on, so only the new size and the header that counts it go to the file at once, and the
// maps and the last used page follow with the allocations' own.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/storage/database_header.h"
#include "engine/storage/divisibility.h"
#include "engine/storage/held_database_lock.h"
#include "engine/storage/page.h"

namespace qvx {

// What the free-space maps need of the file that holds them (the disk page manager).
class TQVXFreeSpaceHost : public TQVXDatabaseLockOwner {
 public:
  virtual TQVXDatabaseHeader& Header() = 0;
  virtual void ReadHeader() = 0;
  virtual void WriteHeader() = 0;
  virtual uint16_t MapDataSize() const = 0;
  // A private page object for a map page; reading raises when the page cannot be read.
  virtual std::unique_ptr<TQVXPage> NewMapPage(int32_t page_no) = 0;
  virtual void ReadMapPage(TQVXPage& page) = 0;
  virtual void WriteMapPage(TQVXPage& page) = 0;
  // Adds count pages at the end of the file and to the header's page count (header written). The
  // new size is on the disk before the header that counts it.
  virtual void AppendPages(int32_t count) = 0;
  // Removes count pages from the end of the file and the header's page count (header written).
  // The header that no longer counts them is on the disk before the pages go.
  virtual void DropLastPages(int32_t count) = 0;
  // Whether another process may change the file, and so its map pages, between two operations.
  virtual bool SharedWithOtherProcesses() const = 0;
  // Whether this open is the only one that changes the file or its header (a writable file
  // shared with no other process, whose counts were sound at the open): the header in memory
  // is then the file's, and allocations may leave their map writes to WriteDeferredChanges.
  virtual bool SoleWriter() const = 0;
  // Whether the file's syncs are held back (see TQVXDatabaseFile::HoldBackSyncs): nothing relies
  // on the file before it is complete, and a crash may leave it half written.
  virtual bool SyncsHeldBack() const = 0;
};

class TQVXDatabaseFreeSpaceManager {
 public:
  explicit TQVXDatabaseFreeSpaceManager(TQVXFreeSpaceHost& host);

  // A page newly marked in use, growing the file when none is free. The hint is not used.
  int32_t AllocatePage(int32_t hint = -1);
  // Marks the page free and shrinks the file by whole growth steps of spare pages.
  void FreePage(int32_t page_no);
  // FreePage for each page in turn, with the header read once, the last used page sought again
  // only when it was freed, and each map page the frees change written once (before the file
  // shrinks, or after the last of them).
  void FreePages(const std::vector<int32_t>& page_nos);
  // The page's PFS bit; false without reading when its PFS page lies past the last used page.
  bool IsPageUsed(int32_t page_no);
  // Writes what allocations of the sole writer left in memory: the changed map pages in page
  // order, then the header with the last used page. The host calls it under the database lock
  // before a commit writes any page, so that a file never holds a page its maps call free.
  void WriteDeferredChanges();
  bool HasDeferredChanges() const { return !unstored_maps_.empty() || header_unstored_; }
  // The last used page of allocations not yet written, put back into a header just read from
  // the file (the header in memory stays what this open made of it).
  void KeepDeferredCounts(TQVXDatabaseHeader& header) const;
  bool IsMapPage(int32_t page_no) const;
  // "Cannot delete PFS or EAM page. PageNo=%d" (30434) for a map page.
  void CheckNotMapPage(int32_t page_no) const;

  // Forgets the map pages kept in memory, but for those of allocations not written yet: the file
  // was put back under them (a failed commit), and the next operation reads them anew.
  void ForgetKeptMaps() { DropKeptMaps(); }

  // Sets the header's last used page to the last page the PFS maps mark in use among the pages
  // the header counts (the header written when it changes) and returns it. For the repair of a
  // file whose header disagrees with its maps; a map page that cannot be read raises.
  int32_t RecountLastUsedPage();

  int32_t LastUsedPage() const { return last_used_page_; }
  int32_t PageCount() const { return page_count_; }
  int64_t PagesPerPfs() const { return pages_per_pfs_; }
  int64_t PagesPerEam() const { return pages_per_eam_; }
  bool RepairMode() const { return repair_mode_; }
  void SetRepairMode(bool value) { repair_mode_ = value; }
  // The next growth adds at least pages pages (0: the usual step): an operation about to fill
  // that many (a copy into a new table) waits for the disk once instead of at every step.
  void ExpectPages(int32_t pages) { expected_pages_ = std::max(pages, 0); }

 private:
  // The counts from the header as stored; the sole writer's header in memory is the stored one
  // with its deferred changes.
  void Refresh();
  void StoreHeaderWhenChanged();
  // WriteDeferredChanges under the lock already held; header_read: the header in memory was
  // just read from the file.
  void StoreDeferredChanges(bool header_read);
  // Whether this operation may leave its map and header writes to WriteDeferredChanges.
  bool DefersWrites() const;
  // The allocation of a free page inside the file, in memory only; -1 when the file must grow.
  int32_t AllocateDeferred();
  // The growth of a file whose syncs are held back, its map and header changes left in memory.
  int32_t GrowDeferred();
  int32_t GrowthStep() const;
  int32_t FindFreePage();
  // Writes the map pages FreePages changed, in page order.
  void WriteGatheredMaps();
  int32_t SearchEam(int64_t eam_index);
  int32_t Grow();
  void SetPageUsed(int32_t page_no, bool used);
  // The page's PFS bit where its PFS page exists, whatever the header's last used page says.
  bool IsMarkedUsed(int32_t page_no);
  // Recomputes the EAM pair of the page's extent.
  void UpdateEamPair(int32_t page_no);
  int32_t FindLastUsedPage();
  int64_t EamPageNo(int64_t eam_index) const;
  // The map page from the kept ones or read from the file; it stays valid until the kept
  // pages are dropped.
  TQVXPage& ReadMap(int64_t page_no, uint16_t wanted_type, int32_t error_code);
  void WriteMap(TQVXPage& page);
  void MakeMapPage(int64_t page_no, uint16_t page_type);
  // Called first by every operation: kept map pages are trusted only while no other process can
  // have changed them.
  void BeginOperation();
  // Forgets the kept map pages (after a failure, when a page may differ from the file). Pages
  // whose changes are not written yet stay: they alone know what allocations handed out.
  void DropKeptMaps();
  // Forgets the kept map pages that lie past the end of the file.
  void DropMapsFrom(int64_t first_gone_page);

  // An operation that writes through: each of its writes is made at once, as it comes, and its
  // Refresh writes first what allocations left in memory.
  class WritingThrough {
   public:
    explicit WritingThrough(TQVXDatabaseFreeSpaceManager& maps);
    ~WritingThrough() { maps_.writing_through_ = was_writing_through_; }
    WritingThrough(const WritingThrough&) = delete;
    WritingThrough& operator=(const WritingThrough&) = delete;

   private:
    TQVXDatabaseFreeSpaceManager& maps_;
    bool was_writing_through_;
  };

  TQVXFreeSpaceHost* host_;
  int64_t pages_per_extent_;  // E
  int64_t pages_per_pfs_;     // P = D x 8
  int64_t extents_per_eam_;   // X = D x 4
  int64_t pages_per_eam_;     // Q = X x E
  // Tests by P and Q for page numbers, when both fit 32 bits (else IsMapPage divides).
  bool map_tests_fit_;
  TDivisibility pfs_multiple_;
  TDivisibility eam_multiple_;
  int32_t last_used_page_;
  int32_t page_count_;
  bool repair_mode_ = false;
  int32_t expected_pages_ = 0;
  // Set while an operation writes through (everything but a deferred allocation).
  bool writing_through_ = false;
  std::unordered_map<int64_t, std::unique_ptr<TQVXPage>> maps_;
  // The PFS and the EAM page ReadMap found last, among maps_; forgotten before any page leaves it.
  struct TLastMap {
    int64_t page_no = -1;
    TQVXPage* page = nullptr;
  };
  TLastMap last_pfs_;
  TLastMap last_eam_;
  void ForgetLastMaps() {
    last_pfs_ = TLastMap{};
    last_eam_ = TLastMap{};
  }
  // Kept map pages changed in memory only, and whether the header's last used page is.
  std::set<int64_t> unstored_maps_;
  bool header_unstored_ = false;
  // Set while FreePages changes the maps: WriteMap only lists a page, FreePages writes it.
  bool gathering_map_writes_ = false;
};

}  // namespace qvx
