#pragma once
// Constraint definitions of a table: NOT NULL and CHECK on one field, UNIQUE and PRIMARY KEY
// over an index. Each holds three name-and-id pairs besides its own name: a reserved pair (empty
// and 0 in every definition the engine makes), the table, and the target (the constrained field,
// or the index that enforces the constraint).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/meta_object_def.h"

namespace qvx {

class TQVXVariant;

enum TQVXConstraintType : uint8_t {
  ctPrimaryKey = 0,
  ctUnique = 2,
  ctNotNull = 3,
  ctCheck = 4,
};

class TQVXConstraintDef : public TQVXMetaObjectDef {
 public:
  ~TQVXConstraintDef() override = default;

  // The base part and ConstraintType; the descendants add their own fields.
  void Assign(const TQVXMetaObjectDef& source) override;

  uint8_t ConstraintType() const { return constraint_type_; }

  const std::string& ReservedName1() const { return reserved_name1_; }
  void SetReservedName1(std::string_view name) { reserved_name1_ = FitName(name, 0); }
  int32_t ReservedID1() const { return reserved_id1_; }
  void SetReservedID1(int32_t id) { reserved_id1_ = id; }
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string_view name) { table_name_ = FitName(name, 1); }
  int32_t TableID() const { return table_id_; }
  void SetTableID(int32_t id) { table_id_ = id; }
  // The constrained field (NOT NULL, CHECK) or the enforcing index (UNIQUE, PRIMARY KEY).
  const std::string& TargetName() const { return target_name_; }
  void SetTargetName(std::string_view name) { target_name_ = FitName(name, 2); }
  int32_t TargetID() const { return target_id_; }
  void SetTargetID(int32_t id) { target_id_ = id; }

 protected:
  explicit TQVXConstraintDef(uint8_t constraint_type) : constraint_type_(constraint_type) {}
  void SetConstraintType(uint8_t constraint_type) { constraint_type_ = constraint_type; }
  void AssignPairs(const TQVXConstraintDef& other);
  // How the pair names of this kind are kept: the short string form cuts them, the one-byte
  // counted form refuses what it cannot hold. Index 0, 1, 2: reserved, table, target.
  virtual std::string FitName(std::string_view name, int which) const = 0;

 private:
  uint8_t constraint_type_;
  std::string reserved_name1_;
  int32_t reserved_id1_ = 0;
  std::string table_name_;
  int32_t table_id_ = 0;
  std::string target_name_;
  int32_t target_id_ = 0;
};

// NOT NULL and CHECK store each pair name behind one byte that counts the name and its own
// length byte, so these names hold at most 254 bytes; a longer one is refused when it is set:
// "Name '%s' is too long to be stored: %d bytes, at most %d".
class TQVXConstraintDefNotNull : public TQVXConstraintDef {
 public:
  static constexpr int32_t kMaxPairNameLength = 254;

  // Unlike UNIQUE, a new NOT NULL or CHECK definition starts with every id 0, its ObjectID too.
  TQVXConstraintDefNotNull() : TQVXConstraintDef(ctNotNull) { SetObjectID(0); }

  void Assign(const TQVXMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

 protected:
  std::string FitName(std::string_view name, int which) const override;
};

class TQVXConstraintDefCheck : public TQVXConstraintDef {
 public:
  TQVXConstraintDefCheck();
  ~TQVXConstraintDefCheck() override;

  void Assign(const TQVXMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  // The bounds; a null bound is no bound.
  TQVXVariant& MinValue() { return *min_value_; }
  const TQVXVariant& MinValue() const { return *min_value_; }
  TQVXVariant& MaxValue() { return *max_value_; }
  const TQVXVariant& MaxValue() const { return *max_value_; }

 protected:
  std::string FitName(std::string_view name, int which) const override;

 private:
  std::unique_ptr<TQVXVariant> min_value_;
  std::unique_ptr<TQVXVariant> max_value_;
};

// One column of a UNIQUE or PRIMARY KEY constraint: a field name (short string) and the
// field's object id.
class TQVXConstraintColumn {
 public:
  TQVXConstraintColumn() = default;
  TQVXConstraintColumn(std::string_view field_name, int32_t field_id);

  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string_view field_name);
  int32_t FieldID() const { return field_id_; }
  void SetFieldID(int32_t field_id) { field_id_ = field_id; }

 private:
  std::string field_name_;
  int32_t field_id_ = 0;
};

class TQVXConstraintDefUnique : public TQVXConstraintDef {
 public:
  TQVXConstraintDefUnique() : TQVXConstraintDef(ctUnique) {}

  void Assign(const TQVXMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  TQVXConstraintColumn& GetColumn(int32_t index) { return columns_.at(static_cast<size_t>(index)); }
  const TQVXConstraintColumn& GetColumn(int32_t index) const {
    return columns_.at(static_cast<size_t>(index));
  }
  void AddColumn(std::string_view field_name, int32_t field_id) {
    columns_.emplace_back(field_name, field_id);
  }
  void ClearColumns() { columns_.clear(); }

 protected:
  std::string FitName(std::string_view name, int which) const override;

 private:
  std::vector<TQVXConstraintColumn> columns_;
};

class TQVXConstraintDefPrimary : public TQVXConstraintDefUnique {
 public:
  TQVXConstraintDefPrimary() { SetConstraintType(ctPrimaryKey); }
};

}  // namespace qvx
