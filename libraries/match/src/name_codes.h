// The name match codes' own steps, visible to the library's tests.
#pragma once

#include "nameparser/name_parser.h"

namespace match {

// The match library's name tables, as the name parser looks them up.
nameparser::NameSlots MatchNameSlots();

// Rewrites a full name (a 255-byte buffer) in place: the longest known multi-word prefixes,
// suffixes and appendages become their standard forms, known multi-word names stay whole, and
// the words are rejoined with single blanks. At most 30 words are kept; the result is cut at 254
// characters should standard forms lengthen it. Returns 0.
int StandardizeNamePhrases(char* text);

}  // namespace match
