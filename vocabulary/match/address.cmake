# Address tables: rules, unit designators, phrases, protected street words and street types.
# Directions are street words: their single words go into grpkb2 (general.cmake), their
# two-word forms (NORTH EAST, N E) are address phrases. Unit designators, street types and
# directions are written as groups (STANDARD|VARIANT...).
vocabulary_table(lexkb4.dat SOURCE address_rules.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb2.dat SOURCE unit_designators.txt PAIRS match MODE keyvalue GROUPS)
vocabulary_table(lexkb5.dat SOURCE address_phrases.txt --groups --only-phrases --without-periods directions.txt
  PAIRS match MODE keyvalue)
vocabulary_table(lexkb24.dat SOURCE protected_address_words.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb25.dat SOURCE street_types.txt PAIRS match MODE keyvalue GROUPS)
