/*
 * Holds the fixed field lists of the five contact tables and the name lookups over them. FindTable
 * and FindField match names with EqualsIgnoreCase, so any spelling of a name resolves to a view
 * into these constant arrays. SchemaSql builds the CREATE statements from the same lists. No state
 * changes, so the calls may come in any order.
 */
#include "schema.h"

#include <array>

namespace brimlode {
namespace {

// Field lengths, in bytes. The KEY fields hold a 20-character match key; account numbers are 20.
constexpr FieldDef kContact1[] = {
    {"ACCOUNTNO", 20}, {"COMPANY", 40},    {"CONTACT", 40},    {"LASTNAME", 15},
    {"DEPARTMENT", 35}, {"TITLE", 35},     {"SECR", 20},       {"PHONE1", 25},
    {"PHONE2", 25},    {"PHONE3", 25},     {"FAX", 25},        {"EXT1", 6},
    {"EXT2", 6},       {"EXT3", 6},        {"EXT4", 6},        {"ADDRESS1", 40},
    {"ADDRESS2", 40},  {"ADDRESS3", 40},   {"CITY", 30},       {"STATE", 20},
    {"ZIP", 10},       {"COUNTRY", 20},    {"DEAR", 20},       {"SOURCE", 20},
    {"KEY1", 20},      {"KEY2", 20},       {"KEY3", 20},       {"KEY4", 20},
    {"KEY5", 20},      {"STATUS", 3},      {"CREATEBY", 8},    {"OWNER", 8},
    {"LASTUSER", 8},   {"VISIBLETO", 8},   {"MERGECODES", 20},
};

// CONTACT2 carries the fixed fields and the user-defined fields (named U...) that CONTUDEF lists.
constexpr FieldDef kContact2[] = {
    {"ACCOUNTNO", 20},  {"COMMENTS", 60},   {"PREVRESULT", 20}, {"NEXTACTION", 20},
    {"USERDEF01", 10},  {"USERDEF02", 10},  {"USERDEF03", 10},  {"USERDEF04", 10},
    {"USERDEF05", 10},  {"USERDEF06", 10},  {"USERDEF07", 10},  {"USERDEF08", 10},
    {"USERDEF09", 10},  {"USERDEF10", 10},  {"USERDEF11", 10},  {"USERDEF12", 10},
    {"USERDEF13", 10},  {"USERDEF14", 10},  {"USERDEF15", 10},  {"USERDEF16", 10},
    {"UINDUSTRY", 30},  {"UREGION", 20},    {"USALESREP", 20},  {"UREFERRAL", 30},
    {"UMATCHKEY", 20},  {"UWEBSITE", 40},   {"UCREDITLIM", 10}, {"ULASTORDER", 8},
};

constexpr FieldDef kContSupp[] = {
    {"ACCOUNTNO", 20}, {"RECTYPE", 1},   {"CONTACT", 40},  {"TITLE", 35},
    {"CONTSUPREF", 35}, {"DEAR", 20},    {"PHONE", 25},    {"FAX", 25},
    {"EXT", 6},        {"LINKACCT", 20}, {"ADDRESS1", 40}, {"ADDRESS2", 40},
    {"ADDRESS3", 40},  {"CITY", 30},     {"STATE", 20},    {"ZIP", 10},
    {"COUNTRY", 20},   {"STATUS", 3},    {"MERGECODES", 20},
};

constexpr FieldDef kContHist[] = {
    {"ACCOUNTNO", 20}, {"ACTVCODE", 3}, {"REF", 80},
    {"RESULTCODE", 3}, {"STATUS", 3},   {"NOTES", 250},
};

// The field dictionary: one record per user-defined field. FIELD_LEN and FIELD_TYPE are text,
// as the dictionary stores them.
constexpr FieldDef kContUdef[] = {
    {"FIELD_NAME", 10}, {"FIELD_TYPE", 1}, {"FIELD_LEN", 3}, {"FIELD_DESC", 20},
};

// The order here is the order AllTables returns and the order in which SchemaSql creates the
// tables. Only CONTACT1 and CONTACT2 name an account tag.
constexpr std::array<TableDef, 5> kTables = {{
    {"CONTACT1", kContact1, "CONTACC"},
    {"CONTACT2", kContact2, "CONTACT2"},
    {"CONTSUPP", kContSupp, ""},
    {"CONTHIST", kContHist, ""},
    {"CONTUDEF", kContUdef, ""},
}};

}  // namespace

std::span<const TableDef> AllTables() { return kTables; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Strings of different lengths can never match, so they are rejected before any byte is
  // compared.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Subtracting 32 maps 'a' (97) to 'A' (65). Bytes outside a–z, Windows-1252 letters included,
    // are compared unchanged.
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

const TableDef* FindTable(std::string_view name) {
  for (const TableDef& t : kTables)
    if (EqualsIgnoreCase(t.name, name)) return &t;
  return nullptr;
}

int FindField(const TableDef& table, std::string_view name) {
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (EqualsIgnoreCase(table.fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::string SchemaSql() {
  std::string sql;
  for (const TableDef& t : kTables) {
    sql += "CREATE TABLE ";
    sql += t.name;
    sql += " (";
    for (size_t i = 0; i < t.fields.size(); ++i) {
      if (i) sql += ", ";
      sql += t.fields[i].name;
      // The byte lengths are not written into SQL. Any column left out of an insert reads back as
      // an empty string.
      sql += " TEXT NOT NULL DEFAULT ''";
    }
    sql += ");\n";
    // CONTACT1, CONTACT2, CONTSUPP and CONTHIST begin with ACCOUNTNO and get an index. CONTUDEF
    // begins with FIELD_NAME and gets none.
    if (t.fields[0].name == "ACCOUNTNO") {
      sql += "CREATE INDEX ";
      sql += t.name;
      sql += "_ACCOUNTNO ON ";
      sql += t.name;
      sql += " (ACCOUNTNO);\n";
    }
  }
  return sql;
}

}  // namespace brimlode
