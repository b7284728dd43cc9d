# The standardize library's 16 tables, written into the kit's Lib/ folder with MergeCharPairs.
# Where a table holds the same words as one of the match library's, it is written from the same
# list in vocabulary/match/. This library keeps periods in the text it looks up, so its address,
# city and state tables also take each key as it is written with periods (ST., N.E., P.O. BOX).
set(m ${CURRENT_VOCABULARY}/../match)
vocabulary_table(LEXKB13.DAT SOURCE --with-periods custom.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB7.DAT SOURCE ${m}/prefixes.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB8.DAT SOURCE ${m}/suffixes.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB9.DAT SOURCE ${m}/appendages.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB4.DAT SOURCE ${m}/address_rules.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB6.DAT SOURCE ${m}/name_rules.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB2.DAT SOURCE ${m}/unit_designators.txt PAIRS merge MODE keyonly GROUPS)
# State and province codes and abbreviations to the whole name (the second word of each line).
vocabulary_table(LEXKB3.DAT SOURCE --value-word 2 --with-periods ${m}/state_names.txt
  PAIRS merge MODE keyvalue GROUPS)
vocabulary_table(LEXKB15.DAT SOURCE --with-periods ${m}/state_names.txt PAIRS merge MODE keyvalue GROUPS)
vocabulary_table(LEXKB12.DAT SOURCE ${m}/surnames.txt PAIRS merge MODE keyonly)
vocabulary_table(LEXKB10.DAT SOURCE ${m}/given_names.txt PAIRS merge MODE keyonly)
vocabulary_table(LEXKB17.DAT SOURCE ${m}/first_name_codes.txt PAIRS merge MODE keyvalue GROUPS)
vocabulary_table(LEXKB11.DAT SOURCE ${m}/name_class_h.txt PAIRS merge MODE keyonly)
# Address phrases, and the postal standard forms of street types, directions and unit designators.
vocabulary_table(LEXKB5.DAT SOURCE --with-periods ${m}/address_phrases.txt
  --groups ${m}/street_types.txt ${m}/directions.txt ${m}/unit_designators.txt PAIRS merge MODE keyvalue)
vocabulary_table(LEXKB14.DAT SOURCE --with-periods ${m}/city_words.txt --only-words ${m}/directions.txt
  PAIRS merge MODE keyvalue GROUPS)
vocabulary_table(LEXKB1.DAT SOURCE kept_address_phrases.txt PAIRS merge MODE keyonly)
