// The steps of the address match code. Texts are 255-byte work texts (at most 254 characters);
// every step keeps its result within that size, however much the tables lengthen a word.
#pragma once

namespace match {

// A house number holds a digit, unless it is an ordinal of 3 or more characters (3RD, 10TH).
bool IsHouseNumber(const char* word);
// Only digits, '/' and blanks, with at least one '/' (1/2).
bool IsFraction(const char* word);
// CMR, PSC or UNIT: the words that open a military mail address.
bool IsMilitaryBoxWord(const char* word);

// Replaces address phrases in place, right to left and longest first: at most one phrase through
// the phrase and street-type tables (lexkb5, lexkb25) per call, any number through the protected
// words and unit designators (lexkb24, lexkb2). text holds 255 bytes. Returns 0.
int StandardizeAddressPhrases(char* text);

// Splits an address line into house number, street and unit by the class pattern of its words and
// the address rule for that pattern (or the built-in placement when there is none). The three
// parts hold 255 bytes each and come back trimmed. Returns 0.
int ParseAddressLine(const char* text, char* number, char* street, char* unit);

// Replaces each word from the word replacements (grpkb2); words joined by single blanks. In place.
void StandardizeStreetWords(char* text);

// Drops the street types and unit designators (lexkb25, lexkb2) that are not protected
// (lexkb24), keeping at least one word, and glues the rest without blanks. In place.
void RemoveStreetTypes(char* text);

}  // namespace match
