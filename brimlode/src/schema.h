// The contact database's tables and fields. Every field is a character field of a fixed length;
// values are Windows-1252 bytes. Names here are the only names that ever reach SQL: whatever the
// wire says is looked up in these lists first.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brimlode {

struct FieldDef {
  std::string_view name;
  int length;  // the most bytes a value may hold
};

struct TableDef {
  std::string_view name;
  std::span<const FieldDef> fields;
  // The index tag under which SEEK finds a contact by ACCOUNTNO ("" when the table has none).
  std::string_view accountOrder;
};

// CONTACT1, CONTACT2, CONTSUPP, CONTHIST and CONTUDEF, in that order.
std::span<const TableDef> AllTables();

// The table of that name in any letter case, or nullptr.
const TableDef* FindTable(std::string_view name);

// The index of the field of that name (any letter case) in the table, or -1.
int FindField(const TableDef& table, std::string_view name);

// Compares ASCII letters without regard to case; every other byte must match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The statements that create every table and index of a new database.
std::string SchemaSql();

}  // namespace brimlode
