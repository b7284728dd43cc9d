# Name tables: prefixes, suffixes, appendages, name rules, given names, surnames, class H names,
# first-name codes.
vocabulary_table(lexkb7.dat SOURCE prefixes.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb8.dat SOURCE suffixes.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb9.dat SOURCE appendages.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb6.dat SOURCE name_rules.txt PAIRS match MODE keyvalue)
vocabulary_table(lexkb12.dat SOURCE surnames.txt PAIRS match MODE keyonly)
vocabulary_table(lexkb10.dat SOURCE given_names.txt PAIRS match MODE keyonly)
vocabulary_table(lexkb17.dat SOURCE first_name_codes.txt PAIRS match MODE keyvalue GROUPS)
vocabulary_table(lexkb11.dat SOURCE name_class_h.txt PAIRS match MODE keyonly)
