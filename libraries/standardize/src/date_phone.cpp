// Dates and phone numbers rewritten into fixed layouts by the caller's type number.
#include <cstring>
#include <string>

#include "standardizers.h"

namespace standardize {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the first three digit groups of the text. False when the text ends before the third
// group begins (a second group that ends the text counts as missing the third).
bool DateGroups(const char* text, std::string groups[3]) {
  const char* p = text;
  for (int g = 0; g < 3; ++g) {
    while (*p != '\0' && !IsDigit(*p)) ++p;
    if (*p == '\0') return false;
    const char* start = p;
    while (IsDigit(*p)) ++p;
    groups[g].assign(start, p);
    if (g < 2 && *p == '\0') return false;
  }
  return true;
}

}  // namespace

void StandardizeDate(int type, const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  WriteOut(work, out);
  std::string g[3];
  if (type < 1 || type > 8 || !DateGroups(work, g)) return;

  const bool dropLeadingZero = type == 3 || type == 4 || type == 7 || type == 8;
  for (int i = 0; i < 2; ++i) {
    if (dropLeadingZero) {
      if (g[i][0] == '0') g[i] = g[i].substr(1, 1);
    } else if (g[i].size() == 1) {
      g[i] = "0" + g[i];
    }
  }
  if (type <= 4) {
    if (g[2].size() > 2) g[2] = g[2].substr(g[2].size() - 2);
  } else if (g[2].size() == 2) {
    g[2] = (tables::TextToInt(g[2].c_str()) > 10 ? "19" : "20") + g[2];
  }
  const char* sep = (type % 2 == 1) ? "/" : "-";
  WriteOut(g[0] + sep + g[1] + sep + g[2], out);
}

int StandardizePhone(int type, const char* text, char* out) {
  char work[tables::kWorkText];
  const bool any = Prepare(text, out, work);
  if (text == nullptr) return 0;
  WriteOut(any ? work : "", out);
  if (type < 1 || type > 3) return 400;
  if (!any) return 0;

  std::string d;
  for (const char* p = work; *p != '\0'; ++p)
    if (IsDigit(*p)) d.push_back(*p);
  // Eleven digits are a number with its trunk or country prefix: only a leading 1 or 0 is one.
  if (d.size() == 11) {
    if (d[0] != '1' && d[0] != '0') return 400;
    d.erase(0, 1);
  }
  const char* sep = type == 3 ? "." : "-";
  if (d.size() == 10) {
    const std::string area = d.substr(0, 3);
    const std::string head = type == 1 ? "(" + area + ")-" : area + sep;
    WriteOut(head + d.substr(3, 3) + sep + d.substr(6), out);
    return 0;
  }
  if (d.size() == 7) {
    WriteOut(d.substr(0, 3) + sep + d.substr(3), out);
    return 0;
  }
  return 400;
}

}  // namespace standardize
