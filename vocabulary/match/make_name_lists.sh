#!/bin/sh
# Makes the generated name lists of the match vocabulary from the census name-frequency lists and
# the hand-kept lists beside this script. Run it by hand after changing either; the build only
# reads the lists it writes:
#   given_names.txt   every census given name and every name of first_name_codes.txt
#   surnames.txt      every census surname
#   name_class_h.txt  given names that are among the commonest surnames too (JAMES, LEE, ...)
#   name_rules.txt    the name rules: the common shapes of North American names
# A word that is a prefix, suffix or appendage key is kept out of the name lists, since a name
# class would override its own class.
set -eu
cd "$(dirname "$0")"
exec python3 - <<'PY'
import itertools

CENSUS = "../census1990/"

def census(path):
    """Names and ranks of a census list."""
    out = {}
    for line in open(CENSUS + path, encoding="ascii"):
        f = line.split()
        if len(f) == 4:
            out[f[0]] = int(f[3])
    return out

def keys(path):
    out = set()
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\r\n")
        if line and not line.startswith("##"):
            out.add(line.split("\t")[0])
    return out

def write(path, header, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for h in header:
            f.write("## " + h + "\n")
        for line in lines:
            f.write(line + "\n")

terms = keys("prefixes.txt") | keys("suffixes.txt") | keys("appendages.txt")
male, female, last = census("dist.male.first"), census("dist.female.first"), census("dist.all.last")
nicknames = set()
for line in open("first_name_codes.txt", encoding="utf-8"):
    line = line.strip()
    if line and not line.startswith("##"):
        nicknames.update(line.split("|"))

given = (set(male) | set(female) | nicknames) - terms
surnames = set(last) - terms
common_given = {n for n, r in male.items() if r <= 400} | {n for n, r in female.items() if r <= 400}
class_h = {n for n in common_given if last.get(n, 99999) <= 2500} - terms

write("given_names.txt", ["Given names: the 1990 census given names (men and women) and the names of",
                          "first_name_codes.txt. Written by make_name_lists.sh."], sorted(given))
write("surnames.txt", ["Surnames: the 20,000 commonest surnames of the 1990 census.",
                       "Written by make_name_lists.sh."], sorted(surnames))
write("name_class_h.txt", ["Given names that are also among the 2,500 commonest surnames: class H.",
                           "Written by make_name_lists.sh."], sorted(class_h))

# Rules. A pattern holds one class letter a word (P prefix, X suffix, N appendage, G given name,
# H given name that is also a common surname, L surname, U unknown); its rule one part letter a
# word (P prefix, F first, M middle, L last, X suffix, N appendage). Names of four or more name
# words have no rule: the placement by class keeps their further words in the last name.
NAME = "GHUL"

def core(n):
    for shape in itertools.product(NAME, repeat=n):
        shape = "".join(shape)
        if n == 1:
            yield shape, "F" if shape in "GH" else "L"   # SMITH alone is a last name, JOHN a first
        else:
            yield shape, "F" + "M" * (n - 2) + "L"

rules = {}
def add(pattern, rule):
    assert len(pattern) == len(rule) and pattern not in rules, pattern
    rules[pattern] = rule

# A rule gives each part one word, so shapes with two titles or two appendages (REV DR ..., ... MD
# PHD) are left to the placement by class, which keeps both.
tails = {"": "", "X": "X", "N": "N", "XN": "XN"}
leads = {"": "", "P": "P"}
for n in (1, 2, 3):
    for shape, rule in core(n):
        for lp, lr in leads.items():
            for tp, tr in tails.items():
                add(lp + shape + tp, lr + rule + tr)
# Last-name-first text turned at its comma: "SMITH, JOHN A JR" reads JOHN A JR SMITH, and
# "JOHN SMITH, JR" reads JR JOHN SMITH.
for n in (1, 2):
    for shape, _ in core(n):
        for tp, tr in (("X", "X"), ("N", "N"), ("XN", "XN")):
            for last in NAME:
                add(shape + tp + last, "F" + "M" * (n - 1) + tr + "L")
for n in (2, 3):
    for shape, rule in core(n):
        for lp, lr in (("X", "X"), ("N", "N"), ("XN", "XN")):
            for p in ("", "P"):
                add(lp + p + shape, lr + p + rule)

write("name_rules.txt", ["Name rules: class pattern, TAB, rule. Written by make_name_lists.sh."],
      (p + "\t" + r for p, r in sorted(rules.items())))
PY
