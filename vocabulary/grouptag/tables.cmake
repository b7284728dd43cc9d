# Grouptag's two tables, written into the kit's bin/ folder (Normwell's program folder, from which
# it loads them) with MergeCharPairs. Keys are upper case: the cluster key is computed from the
# upper-cased value.
vocabulary_table(GrpKB1.DAT SOURCE noise_words.txt PAIRS merge MODE keyonly DEST ${KIT_BIN})
vocabulary_table(GrpKB2.DAT SOURCE abbreviations.txt nicknames.txt ordinals.txt
  PAIRS merge MODE keyvalue GROUPS DEST ${KIT_BIN})
