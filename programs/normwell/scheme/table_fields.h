// The contact tables Normwell works on and the fields its main window offers for each, in the
// order they are added to the (sorted) field list. CONTACT2's fields are the user-defined fields
// that the field dictionary lists, so they are not fixed here.
#pragma once

#include <string>
#include <vector>

namespace normwell {

inline constexpr char kContact1[] = "CONTACT1";
inline constexpr char kContact2[] = "CONTACT2";
inline constexpr char kContSupp[] = "CONTSUPP";
inline constexpr char kContHist[] = "CONTHIST";

// The fixed fields of CONTACT1, CONTSUPP and CONTHIST; empty for CONTACT2 and any other name.
const std::vector<std::string>& TableFields(const std::string& table);

}  // namespace normwell
