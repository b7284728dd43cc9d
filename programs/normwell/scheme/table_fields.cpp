/*
 * Maps a table name to the fixed list of its fields. The lists are built once as function statics
 * and returned by reference, so a caller may keep the reference.
 */
#include "table_fields.h"

namespace normwell {

const std::vector<std::string>& TableFields(const std::string& table) {
  static const std::vector<std::string> contact1 = {
      "COMPANY",  "CONTACT",  "LASTNAME", "DEPARTMENT", "TITLE", "SECR",  "EXT1",    "EXT2", "EXT3",
      "EXT4",     "ADDRESS1", "ADDRESS2", "ADDRESS3",   "CITY",  "STATE", "ZIP",     "COUNTRY", "DEAR",
      "SOURCE",   "KEY1",     "KEY2",     "KEY3",       "KEY4",  "KEY5",  "MERGECODES"};
  static const std::vector<std::string> contsupp = {"CONTACT",  "TITLE",    "CONTSUPREF", "DEAR", "EXT",
                                                    "LINKACCT", "ADDRESS1", "ADDRESS2",   "ADDRESS3", "CITY",
                                                    "STATE",    "ZIP",      "COUNTRY",    "MERGECODES"};
  static const std::vector<std::string> conthist = {"ACTVCODE", "REF", "RESULTCODE"};
  static const std::vector<std::string> none;
  if (table == kContact1) return contact1;
  if (table == kContSupp) return contsupp;
  if (table == kContHist) return conthist;
  // Any name other than the three constants, compared exactly and case-sensitively, gets this
  // shared empty list.
  return none;
}

}  // namespace normwell
