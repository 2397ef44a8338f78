#pragma once
// TQVXPageManager: the page cache of one database and the page lists of its sessions.
//
// Clean pages live in one cache shared by all sessions, bounded in size. Pages leave it least
// recently used first, except that a page still used long after it came in is kept over the
// pages a scan touched in passing (see TQVXSortedPageList::SetScanResistance). A page a session
// changes or adds moves to that session's dirty list and stays private to it until
// ApplySessionPages (commit) writes it or CancelSessionPages (rollback) drops it. Numbering and
// storing pages is left to the descendants: the disk page manager of a database file, the memory
// and temporary page managers.
//
// Session ids: 0 and up are connected sessions, -2 is the system session, -1 is refused.
// Callers take pages with GetPage or AddPage, mark them dirty when they changed them, and give
// every one back with PutPage before the next commit; they never keep a page past PutPage.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/storage/deferred_page_changes.h"
#include "engine/storage/page.h"
#include "engine/storage/page_buffer_pool.h"
#include "engine/storage/page_type.h"
#include "engine/storage/sorted_page_list.h"
#include "platform/rtl/random_generator.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXPageManager {
 public:
  // The largest number of pages the cache keeps, where the owner sets no other (a disk database
  // sets the engine options' PageCacheCapacity).
  static constexpr int32_t kMaxCacheCapacity = 1000;
  // What a cache of at most max_pages may keep in the memory the engine has: at least one page.
  static int32_t CacheCapacityFor(int32_t max_pages);

  TQVXPageManager();
  // Frees every page, committed or not; call CheckAllCommitted first where uncommitted pages
  // are a fault.
  virtual ~TQVXPageManager();
  TQVXPageManager(const TQVXPageManager&) = delete;
  TQVXPageManager& operator=(const TQVXPageManager&) = delete;

  uint16_t PageSize() const { return page_size_; }
  uint16_t PageHeaderSize() const { return page_header_size_; }
  uint16_t PageDataSize() const { return page_data_size_; }
  bool MultiUser() const { return multi_user_; }

  int32_t CacheCapacity() const { return cache_capacity_; }
  void SetCacheCapacity(int32_t capacity);
  const TQVXSortedPageList& Cache() const { return cache_; }
  // Where this manager's pages take their buffers from.
  TQVXPageBufferPool& PageBuffers() { return page_buffers_; }
  // A page object of this manager, without number or buffer.
  std::unique_ptr<TQVXPage> NewPage() {
    return std::make_unique<TQVXPage>(*this, page_buffers_, page_size_, page_header_size_);
  }

  virtual int32_t GetPageCount();
  // The page count as last learnt (from a header read or this manager's own growth), without a
  // look at the file: another process may have grown the file since.
  int32_t KnownPageCount() const { return page_count_; }
  // Whether a cached page may be served to the session without a new look at the file.
  virtual bool IsCachedPageCurrent(int32_t session_id, TQVXPage& page);
  virtual void RememberPageStamp(int32_t session_id, TQVXPage& page);
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream);
  // Gives the page a number and a buffer (number -1 when there is none).
  virtual void AllocatePage(TQVXPage& page) = 0;
  // Returns a page number to the free pool.
  virtual void FreePage(int32_t page_no) = 0;
  // Returns each page number to the free pool; by default one by one. A failure may leave any
  // of them freed or not.
  virtual void FreePages(const std::vector<int32_t>& page_nos);
  // Fills the page's buffer from storage; false when it cannot be read.
  virtual bool ReadPage(TQVXPage& page) = 0;
  // Stores the page's buffer.
  virtual void WritePage(TQVXPage& page) = 0;
  // Stores count pages of consecutive numbers, in order; by default one by one. A failure may
  // leave any of them stored or not.
  virtual void WritePageRun(TQVXPage* const* pages, int32_t count);
  // The most pages a commit hands to WritePageRun at once.
  static constexpr int32_t kMaxPageRun = 32;
  // Queues the page number to be freed at the session's commit (each number once).
  virtual void RemovePage(int32_t session_id, int32_t page_no);
  // The page for the session: from its dirty list, from the cache or read from storage.
  // page_type kAnyPageType accepts any type; synchronize asks that a cached page be tested for
  // currency. A page that cannot be read or has the wrong type leaves the cache again.
  // Errors: session -1 "Invalid Session ID" (20186); a failed read "Cannot read page %d"
  // (10468); a wrong type (20153); a page in use by another session (20090).
  virtual TQVXPage* GetPage(int32_t session_id, int32_t page_no, uint16_t page_type, bool synchronize);
  // Commit of the session's pages: dirty pages are written in page-number order and return to
  // the cache, then removed pages are freed. Everything is checked before anything is written:
  // a cached page still in use (20152), a listed page not dirty (20085) or still in use (20086).
  // A commit that fails leaves the session holding its changes, for its rollback.
  virtual void ApplySessionPages(int32_t session_id);
  // Re-reads a cached page that another process may have changed (multi-user database files);
  // nothing in the base.
  virtual void ReloadPage(TQVXPage& page);
  // Reads count neighbouring pages from first_page_no in one go where the storage can, so that
  // the reads of those pages that follow need no access each, until EndPagesReadAhead or a write
  // (see TQVXDiskPageManager); nothing in the base. Only while no other process can write them.
  virtual void ReadPagesAhead(int32_t /*first_page_no*/, int32_t /*count*/) {}
  virtual void EndPagesReadAhead() noexcept {}

  // A new page of the given type in the session's dirty list, in use once. Its buffer is
  // zero-filled, or, with unset_from below the page size, only before that offset: its writer
  // gives the bytes past it as it fills them (see TQVXPage::LeaveUnsetOnAlloc), where the
  // manager hands its pages their own buffers.
  // Error: no number could be allocated "Invalid page number" (20064).
  TQVXPage* AddPage(int32_t session_id, uint16_t page_type, int32_t unset_from = INT32_MAX);
  // Gives a page back. A changed page moves to its session's dirty list; a clean one becomes
  // the most recently used and the cache's first eviction candidate may leave a full cache.
  void PutPage(TQVXPage* page);
  // Rollback of the session: its dirty pages are dropped unwritten and its added pages freed.
  // After HandOverSessionPages the session goes back to what it held right after the handover
  // instead: those pages keep their bytes of then and stay for its next commit.
  // Errors: a listed page not dirty "Invalid index page" (20087), in use (20088).
  void CancelSessionPages(int32_t session_id);
  // Gives every page session from changed, added or queued for removal to session to, as if to
  // had made those changes, so that they reach the file with to's next commit, in the same
  // commit as to's own changes. What to holds then is where its rollbacks return to until that
  // commit. For a structure made inside a transaction (which its rollback does not undo in
  // memory). Errors: a page of from in use, as ApplySessionPages checks them (20152, 20086); a page
  // both sessions changed (20090).
  void HandOverSessionPages(int32_t from, int32_t to);
  // Stores those of the numbered pages that the session changed now, ahead of its commit, which
  // stores them again: for pages read straight from storage before that commit (a direct-access
  // file of a structure made inside a transaction). Until the commit they are free pages there.
  void WriteSessionPagesAhead(int32_t session_id, const std::vector<int32_t>& page_nos);
  // Whether the session's commits write the pages it added before any other (see
  // WriteAddedSessionPages), so that a new table's pages are whole in the file before a page
  // names the table.
  void SetAddedPagesFirst(int32_t session_id, bool first);
  bool AddedPagesFirst(int32_t session_id) const { return added_pages_first_.count(session_id) != 0; }

  // Counts the commits that wrote pages and the rollbacks of any session: between two equal
  // counts no session's view of a page changed but through its own dirty pages (single-user).
  uint64_t SessionEndCount() const { return session_end_count_; }

  // A change kept above the pages until the session's commit, handover or rollback (see
  // TQVXDeferredPageChanges); the registration ends before the change's owner goes.
  void AddDeferredChanges(TQVXDeferredPageChanges& changes);
  void RemoveDeferredChanges(TQVXDeferredPageChanges& changes);

  // A reader that keeps a page in use between its reads only to spare itself taking it again
  // (a walk over a page's records), and gives it back when asked: before a commit, handover or
  // rollback checks that the pages are given back, and before another session is refused a page
  // in use. So such a holder never changes what a caller meets. The registration ends before
  // the holder goes.
  class TPageHolder {
   public:
    // Whether a page was held and went back.
    virtual bool GiveBackPage() noexcept = 0;

   protected:
    ~TPageHolder() = default;
  };
  void AddPageHolder(TPageHolder& holder);
  void RemovePageHolder(TPageHolder& holder);

  // Whether any session holds pages that are neither committed nor rolled back.
  bool HasUncommittedPages() const;
  // "Cannot free not commited pages" (20097) when HasUncommittedPages.
  void CheckAllCommitted() const;

  // The session's lists, for the layers above and for tests; nullptr / 0 without an entry.
  const TQVXSortedPageList* SessionDirtyPages(int32_t session_id) const;
  std::vector<int32_t> SessionAddedPages(int32_t session_id) const;
  std::vector<int32_t> SessionRemovedPages(int32_t session_id) const;

 protected:
  // The write counters of new pages draw from a generator seeded by default from the clock and
  // the manager's address. A seed source given here replaces that seed at the first draw, so
  // that a manager that writes nothing never asks the source.
  void SeedRandomAtFirstDraw(std::function<uint32_t()> seed_source) { seed_source_ = std::move(seed_source); }

  // What a session held when pages were handed over to it: its rollback returns there.
  struct ReturnPoint {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> pages;  // number and bytes
    std::vector<int32_t> added;
    std::vector<int32_t> removed;
  };

  struct SessionPages {
    explicit SessionPages(int32_t id) : session_id(id) {}
    int32_t session_id;
    std::unique_ptr<ReturnPoint> return_point;  // null: a rollback drops everything
    TQVXSortedPageList dirty;
    // A transaction may add or remove thousands of pages: the lists grow geometrically.
    std::vector<int32_t> added;
    std::vector<int32_t> removed;
    std::unordered_set<int32_t> removed_set;  // each number is queued once
    int32_t cached_pages_in_use = 0;          // cached pages this session holds
    bool HasChanges() const { return !dirty.Empty() || !added.empty() || !removed.empty(); }
  };

  void SetPageSizes(uint16_t page_size, uint16_t header_size);
  void SetMultiUser(bool multi_user) { multi_user_ = multi_user; }
  int32_t PageCountField() const { return page_count_; }
  void SetPageCountField(int32_t page_count) { page_count_ = page_count; }

  SessionPages* FindSessionPages(int32_t session_id) const;
  SessionPages& SessionEntry(int32_t session_id);
  // The checks of ApplySessionPages that must pass before anything is written.
  void CheckSessionPagesReleased(int32_t session_id) const;
  // The writing part of ApplySessionPages, after the checks: the dirty pages not written yet,
  // pages of consecutive numbers as one run, then the frees of the removed pages. A written page
  // stays in the dirty list, marked clean, until EndSessionCommit: a commit that fails after it
  // (see ReopenSessionPages) still has every page of the session for its rollback.
  void WriteSessionPages(SessionPages& entry);
  // The first part of a commit's writing where the session asked for it: the dirty pages the
  // session added (none of which a page in the file refers to before the commit's other pages
  // reach it), in runs as above.
  void WriteAddedSessionPages(SessionPages& entry);
  // The end of a commit that wrote everything: the written pages go to the cache, the removed
  // ones leave the lists, and the session holds nothing more.
  void EndSessionCommit(SessionPages& entry);
  // After a commit that failed: the pages it wrote count as unwritten again, and the session
  // holds its changes as before the commit, for its rollback.
  void ReopenSessionPages(SessionPages& entry) noexcept;
  // When the list holds the page number: removes it and frees the page.
  void FreeListPage(TQVXSortedPageList& list, int32_t page_no);
  // Frees every cached page that is not in use (the file behind them was closed).
  void DropCachedPages();
  // Makes the registered deferred changes of the session in its pages: first thing of a commit.
  void WriteDeferredChanges(int32_t session_id);
  // Every registered page holder gives its page back (see TPageHolder); whether any held one.
  bool GiveBackHeldPages() noexcept;
  // Random(0x3FFFFFFF): the write counter of a new page.
  int32_t RandomWriteCounter();

 private:
  std::unique_ptr<TQVXPage> TakePageForReading();
  TQVXPage* ReadIntoCache(int32_t session_id, int32_t page_no, uint16_t page_type);
  void EvictLeastRecentlyUsed();
  void ReturnToCache(std::unique_ptr<TQVXPage> page);
  // The rollback of a session that has a return point.
  void ReturnSessionPages(SessionPages& entry);

  int32_t cache_capacity_;
  // Before every list of pages: the pages give their buffers back to it as they go.
  TQVXPageBufferPool page_buffers_;
  TQVXSortedPageList cache_;
  std::vector<std::unique_ptr<SessionPages>> sessions_;
  // The entry found last: one session asks for page after page. Entries are never removed, so
  // it cannot dangle.
  mutable SessionPages* last_session_ = nullptr;
  uint16_t page_size_ = 0;
  uint16_t page_header_size_ = 0;
  uint16_t page_data_size_ = 0;
  int32_t page_count_ = 0;
  uint64_t session_end_count_ = 0;
  // Sessions whose commits write their added pages first.
  std::unordered_set<int32_t> added_pages_first_;
  std::vector<TQVXDeferredPageChanges*> deferred_changes_;
  std::vector<TPageHolder*> page_holders_;
  bool multi_user_ = false;
  rtl::MinStdRandom random_;
  std::function<uint32_t()> seed_source_;
};

}  // namespace qvx
