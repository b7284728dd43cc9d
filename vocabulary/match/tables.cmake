# The match library's 20 tables, written into the kit's Lib/ folder with MatchCharPairs.
include(${CURRENT_VOCABULARY}/general.cmake)
include(${CURRENT_VOCABULARY}/names.cmake)
include(${CURRENT_VOCABULARY}/address.cmake)
