# Organization, city, state and free-text tables, and the two tables loaded but never read.
vocabulary_table(lexkb16.dat SOURCE org_noise_words.txt PAIRS match MODE keyonly)
vocabulary_table(lexkb1.dat SOURCE lexkb1_unused.txt PAIRS match MODE keyonly)
vocabulary_table(lexkb14.dat SOURCE city_words.txt --only-words --without-periods directions.txt
  PAIRS match MODE keyvalue GROUPS)
vocabulary_table(lexkb15.dat SOURCE state_names.txt PAIRS match MODE keyvalue GROUPS)
# grpkb2: organization and free-text words, ordinals, and the directions as single words.
vocabulary_table(grpkb2.dat SOURCE word_replacements.txt street_word_replacements.txt
  --groups --only-words --without-periods directions.txt PAIRS match MODE keyvalue)
vocabulary_table(grpkb1.dat SOURCE text_noise_words.txt PAIRS match MODE keyonly)
vocabulary_table(lexkb35.dat SOURCE lexkb35_unused.txt PAIRS match MODE keyvalue)
