#pragma once
// TQVXBaseSession: one client connection to one database, with its settings, its session id,
// its transaction flag and the objects it keeps for itself, among them the last auto-increment
// value it generated or gave per field (TQVXSessionNamedObjectSequenceValue).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

struct TQVXEngineHooks;

class TQVXSessionNamedObject {
 public:
  TQVXSessionNamedObject(int32_t object_id, std::string name)
      : object_id_(object_id), name_(std::move(name)) {}
  virtual ~TQVXSessionNamedObject() = default;
  int32_t ObjectID() const { return object_id_; }
  const std::string& Name() const { return name_; }

 private:
  int32_t object_id_;
  std::string name_;
};

class TQVXSessionNamedObjectSequenceValue : public TQVXSessionNamedObject {
 public:
  TQVXSessionNamedObjectSequenceValue(int32_t object_id, std::string name, int64_t value)
      : TQVXSessionNamedObject(object_id, std::move(name)), value_(value) {}
  int64_t Value() const { return value_; }

 private:
  int64_t value_;
};

class TQVXBaseSession {
 public:
  TQVXBaseSession() = default;
  virtual ~TQVXBaseSession() = default;
  TQVXBaseSession(const TQVXBaseSession&) = delete;
  TQVXBaseSession& operator=(const TQVXBaseSession&) = delete;

  // "MEMORY", "TEMP" or the alias of a database file.
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string name) { database_name_ = std::move(name); }
  // The database file a disk session works on.
  const std::string& DatabaseFileName() const { return database_file_name_; }
  void SetDatabaseFileName(std::string name) { database_file_name_ = std::move(name); }
  // The name of the session component the connection belongs to; sessions share a database
  // file's data only under the same session name.
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string name) { session_name_ = std::move(name); }
  // Session slots of a new database file; after connecting, the slots of the file.
  int32_t MaxConnections() const { return max_connections_; }
  void SetMaxConnections(int32_t value) { max_connections_ = value; }
  int32_t SessionID() const { return session_id_; }
  void SetSessionID(int32_t id) { session_id_ = id; }
  bool InTransaction() const { return in_transaction_ != 0; }
  void SetInTransaction(bool value) { in_transaction_ = value ? 1 : 0; }
  bool ReadOnly() const { return read_only_ != 0; }
  void SetReadOnly(bool value) { read_only_ = value ? 1 : 0; }
  bool MultiUser() const { return multi_user_ != 0; }
  void SetMultiUser(bool value) { multi_user_ = value ? 1 : 0; }
  // Asked for before the first connect: open the database file exclusively.
  bool Exclusive() const { return exclusive_ != 0; }
  void SetExclusive(bool value) { exclusive_ = value ? 1 : 0; }
  // Set by the connect that opened the file: its last commit was interrupted or its format is
  // old, and the database should be repaired.
  bool NeedsRepair() const { return needs_repair_ != 0; }
  void SetNeedsRepair(bool value) { needs_repair_ = value ? 1 : 0; }
  // The engine context whose parsers and openers the session's expressions use; nullptr: none,
  // and default values count as constants while filters cannot be parsed.
  const TQVXEngineHooks* EngineHooks() const { return engine_hooks_; }
  void SetEngineHooks(const TQVXEngineHooks* hooks) { engine_hooks_ = hooks; }

  // Replaces an object of the same ObjectID (of the same name, ignoring case, when the new
  // object's ObjectID is -1), so that a session keeps one last value per field.
  void AddNamedObject(std::unique_ptr<TQVXSessionNamedObject> object);
  TQVXSessionNamedObject* FindNamedObject(const std::string& name) const;
  TQVXSessionNamedObject* FindNamedObjectByID(int32_t object_id) const;
  void DeleteNamedObject(int32_t object_id);
  int32_t NamedObjectCount() const { return static_cast<int32_t>(named_objects_.size()); }

 private:
  std::string database_name_;
  std::string database_file_name_;
  std::string session_name_;
  const TQVXEngineHooks* engine_hooks_ = nullptr;
  int32_t max_connections_ = 500;
  int32_t session_id_ = -1;
  uint8_t in_transaction_ = 0;
  uint8_t read_only_ = 0;
  uint8_t multi_user_ = 0;
  uint8_t exclusive_ = 0;
  uint8_t needs_repair_ = 0;
  std::vector<std::unique_ptr<TQVXSessionNamedObject>> named_objects_;
};

}  // namespace qvx
