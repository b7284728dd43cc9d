# Address tables: rules, unit designators, phrases, protected street words, street types and
# directions. Street-word replacements go into grpkb2 from street_word_replacements.txt.
# Unit designators and street types are written as groups (STANDARD|VARIANT...).
vocabulary_table(lexkb4.dat SOURCE address_rules.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb2.dat SOURCE unit_designators.txt PAIRS match MODE keyvalue GROUPS)
vocabulary_table(lexkb5.dat SOURCE address_phrases.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb24.dat SOURCE protected_address_words.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb25.dat SOURCE street_types.txt PAIRS match MODE keyvalue GROUPS)
