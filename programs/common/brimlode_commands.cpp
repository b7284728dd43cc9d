/*
 * Builds the command texts sent to Brimlode's server, turns the conversation's state into messages
 * for the user, and walks an open cursor record by record. Each command builder pastes its
 * arguments verbatim into "[VERB(...)]". The message builders ask the conversation whether a
 * started program failed, whether a link error was recorded and whether it is still open, and pick
 * one explanation from these. Walk sends MoveTop, then MoveSkip after each callback, through
 * conv.RequestData, and leaves closing the cursor to the caller.
 */
#include "brimlode_commands.h"

#include <climits>

namespace commands {

std::string OpenTable(const std::string& table) { return "[OPEN(" + table + ")]"; }

std::string Filter(const std::string& handle, const std::string& expression) {
  return "[FILTER(" + handle + "," + expression + ")]";
}

std::string SetOrder(const std::string& handle, const std::string& tag) {
  return "[MOVE(" + handle + ",SETORDER," + tag + ")]";
}

std::string MoveTop(const std::string& handle) { return "[MOVE(" + handle + ",TOP)]"; }

std::string MoveSkip(const std::string& handle) { return "[MOVE(" + handle + ",SKIP)]"; }

std::string Seek(const std::string& handle, const std::string& accountNo) {
  return "[MOVE(" + handle + ",SEEK,\"" + accountNo + "\")]";
}

std::string Read(const std::string& handle, const std::string& field) {
  return "[READ(" + handle + "," + field + ")]";
}

std::string Replace(const std::string& handle, const std::string& field, const std::string& value) {
  return "[REPLACE(" + handle + "," + field + ",\"" + value + "\")]";
}

std::string Unlock(const std::string& handle) { return "[UNLOCK(" + handle + ")]"; }

std::string Close(const std::string& handle) { return "[CLOSE(" + handle + ")]"; }

std::string FilterExpression(const std::vector<std::string>& memoLines) {
  // For the lines {"Name = \"Ann\"", "AND Age > 3"} the result is "Name = 'Ann' AND Age > 3" in
  // double quotes; the blank goes before every line but the first.
  std::string expression = "\"";
  for (size_t i = 0; i < memoLines.size(); ++i) {
    if (i > 0) expression += ' ';
    // Turning inner double quotes into single quotes keeps the whole expression between one pair
    // of outer quotes.
    for (char c : memoLines[i]) expression += c == '"' ? '\'' : c;
  }
  return expression + "\"";
}

std::optional<std::string> FilterRefusal(const std::optional<std::string>& answer) {
  // The answer is compared untrimmed, so only exactly "1" counts as a filter in use.
  if (answer && *answer == kDone) return std::nullopt;
  // An answer of nothing gives an empty reason, which FilterRefusedMessage shows without
  // parentheses.
  return answer ? Trim(*answer) : std::string();
}

std::string FilterRefusedMessage(const std::string& reason) {
  // The reason "bad field" gives "Brimlode could not use the filter (bad field). No contacts...";
  // an empty reason gives "...the filter. No contacts...".
  return "Brimlode could not use the filter" + (reason.empty() ? std::string() : " (" + reason + ")") +
         ". No contacts were processed. Please correct the filter under Options, Brimlode Filter.";
}

std::string LinkFailureText(const std::string& message, const dde::TDdeClientConv& conv) {
  // A failed started program takes precedence over a link error, and only one of the two is
  // appended.
  if (conv.StartedProgramFailed()) return message + "\n\n" + conv.OpenError();
  if (!conv.LinkError().empty()) return message + "\n\n" + conv.LinkError();
  return message;
}

namespace {

// An empty `done` adds nothing; otherwise it follows after a blank line.
std::string Then(const std::string& done) { return done.empty() ? std::string() : "\n\n" + done; }

}  // namespace

std::string UnreadableContactMessage(const std::string& accountNo, const dde::TDdeClientConv& conv,
                                     const std::string& done) {
  std::string text = "A contact could not be read from Brimlode";
  if (!accountNo.empty()) text += " (account number " + accountNo + ")";
  text += ".";
  // The three causes are tried in this order, and exactly one explanation is added: a recorded
  // link error, then a closed conversation, then an open one that answered nothing.
  if (!conv.LinkError().empty())
    text += "\n\n" + conv.LinkError();
  else if (!conv.IsOpen())
    text += "\n\nBrimlode no longer answers: it did not answer in time, or the connection was lost.";
  else
    text += "\n\n" + std::string(kAnsweredNothing);
  return text + Then(done);
}

std::string UnreadableTableMessage(const std::string& table, const dde::TDdeClientConv& conv,
                                   const std::string& lostMessage, const std::string& done) {
  // A refusal closes the link as a lost server does; LinkFailureText adds the refusal.
  if (!conv.IsOpen()) return LinkFailureText(lostMessage, conv) + Then(done);
  // Reached only while the conversation is still open.
  return "The table " + table + " could not be read from Brimlode.\n\n" + kAnsweredNothing + Then(done);
}

std::string_view TrimmedView(std::string_view text) {
  // The cast keeps bytes 128 to 255, Windows-1252 letters among them, from reading as negative and
  // so as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // An all-blank or empty text gives an empty view, because begin stops at end.
  return text.substr(begin, end - begin);
}

std::string Trim(const std::string& text) { return std::string(TrimmedView(text)); }

std::optional<int> ParseInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  // The sign is consumed first; a sign alone or an empty text then has no digits and gives
  // nothing.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Accumulation stops once the value passes INT_MAX + 1, so a long long never overflows however
    // many digits follow; INT_MAX + 1 itself is let through for the negative case.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // "-2147483648" reaches 2147483648, is negated to INT_MIN and is kept; "+2147483648" stays
  // positive and is refused here.
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

WalkEnd Walk(dde::TDdeClientConv& conv, const std::string& handle, bool testFirstMove,
             const std::function<bool()>& eachRecord) {
  // The first move is always sent; only the use of its answer depends on testFirstMove.
  std::optional<std::string> move = conv.RequestData(MoveTop(handle));
  if (testFirstMove) {
    if (!move) return WalkEnd::ServerLost;
  } else {
    // An empty text is neither "3" nor nothing, so the callback runs for the first record even
    // after a first move that answered "3" or nothing.
    move = std::string();  // the first record is read whatever the first move answered
  }
  for (;;) {
    // "3" is tested before each callback, so a table whose first tested move answers "3" ends
    // without any callback.
    if (IsNoRecord(move)) return WalkEnd::PastLastRecord;
    if (!eachRecord()) return WalkEnd::StoppedByCaller;
    move = conv.RequestData(MoveSkip(handle));
    // A skip answered with nothing ends the walk at once, without a further callback.
    if (!move) return WalkEnd::ServerLost;
  }
}

}  // namespace commands
