// The command set both programs send to Brimlode's command server, and the walk over a table.
//
// A command is the item of one request: "[VERB(arg,arg,...)]". Its answer is a text or nothing;
// wherever a value is expected, nothing reads as the empty text. A cursor handle is the text an
// open answers; it is placed verbatim as the first argument of every later command on that table.
// Values of a replace and account numbers of a seek go between double quotes exactly as they are:
// the server reads them from the first to the last double quote, so nothing is escaped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TDdeClientConv.h"

namespace commands {

// The link every conversation is set to, and the program Twinseek starts when none answers.
inline constexpr char kService[] = "BRIMLODE";
inline constexpr char kTopic[] = "DATA";
inline constexpr char kServerProgram[] = "brimapp";

// Twinseek opens its tables in mixed case; Normwell builds its opens with OpenTable.
inline constexpr char kOpenContact1[] = "[Open(Contact1)]";
inline constexpr char kOpenContact2[] = "[Open(Contact2)]";
inline constexpr char kOpenContudef[] = "[Open(Contudef)]";
// "[EXPR("reccount()")]": the record count of the table, as decimal text.
inline constexpr char kRecordCount[] = "[EXPR(\"reccount()\")]";

// The index tags Twinseek sets, in which a seek by account number finds a contact.
inline constexpr char kOrderContacc[] = "CONTACC";
inline constexpr char kOrderContact2[] = "CONTACT2";

// The answer of a command that did what it was asked (a filter in use, a move, a replace).
inline constexpr char kDone[] = "1";
// The answer of a move that found no record (past the last one, or a failed seek).
inline constexpr char kNoRecord[] = "3";
// The answer of a replace that was not written.
inline constexpr char kNotWritten[] = "0";

std::string OpenTable(const std::string& table);                        // [OPEN(table)]
std::string Filter(const std::string& handle, const std::string& expression);  // [FILTER(h,expr)]
std::string SetOrder(const std::string& handle, const std::string& tag);       // [MOVE(h,SETORDER,tag)]
std::string MoveTop(const std::string& handle);                          // [MOVE(h,TOP)]
std::string MoveSkip(const std::string& handle);                         // [MOVE(h,SKIP)]
std::string Seek(const std::string& handle, const std::string& accountNo);     // [MOVE(h,SEEK,"acc")]
std::string Read(const std::string& handle, const std::string& field);         // [READ(h,field)]
std::string Replace(const std::string& handle, const std::string& field, const std::string& value);
std::string Unlock(const std::string& handle);                           // [UNLOCK(h)]
std::string Close(const std::string& handle);                            // [CLOSE(h)]

// The filter argument built from the lines of the filter memo: joined with one blank, every
// double quote turned into a single quote, enclosed in double quotes. No lines give "".
std::string FilterExpression(const std::vector<std::string>& memoLines);

// Removes every byte from 0 to 32 at both ends, as the programs trim answers.
std::string Trim(const std::string& text);
// The same without a copy: the part of `text` that Trim keeps.
std::string_view TrimmedView(std::string_view text);

// A whole decimal integer (an optional sign and digits, nothing else), or nothing: no digits,
// anything else in the text, or a value outside int.
std::optional<int> ParseInteger(const std::string& text);

// True when a move answered "3".
inline bool IsNoRecord(const std::optional<std::string>& answer) { return answer && *answer == kNoRecord; }
// Normwell counts a replace only when it answered a text other than "0".
inline bool ReplaceWritten(const std::optional<std::string>& answer) { return answer && *answer != kNotWritten; }

// Why the server cannot use a filter, or nothing when it uses it. Brimlode answers a filter it
// uses with "1" and one it cannot use (a typo, an unknown field) with the reason, after which no
// record passes; a filter answered with nothing was not taken either. Given the filter's answer.
std::optional<std::string> FilterRefusal(const std::optional<std::string>& answer);
// The message that tells the user a run ended because its filter could not be used.
std::string FilterRefusedMessage(const std::string& reason);

// A link-failure message, followed by why the open failed when it started a server program that
// could not run (what that program said before it ended, or why it could not be started), or by
// why the server would not serve the conversation (its refusal, learnt at the first request).
std::string LinkFailureText(const std::string& message, const dde::TDdeClientConv& conv);

// What a request answered with nothing means while the conversation goes on.
inline constexpr char kAnsweredNothing[] =
    "Brimlode answered with nothing; its error output says why (a damaged database, for example).";

// The message that tells the user a run stopped because a contact could not be read from
// Brimlode: its account number when known (empty: not known), why when the link says (its
// refusal, or that it no longer answers), then `done`, what the run had done before the stop.
std::string UnreadableContactMessage(const std::string& accountNo, const dde::TDdeClientConv& conv,
                                     const std::string& done);

// The message that tells the user a walk over `table` stopped because its open or a move was
// answered with nothing. While the conversation goes on, Brimlode is running and could not read
// the table: the message says so and where to learn why (its error output; a damaged database,
// for example). When Brimlode refused the conversation or no longer answers, it is `lostMessage`,
// followed by the refusal when there is one. Then `done`, what the run had done before the stop.
std::string UnreadableTableMessage(const std::string& table, const dde::TDdeClientConv& conv,
                                   const std::string& lostMessage, const std::string& done);

// How a walk ended.
enum class WalkEnd {
  PastLastRecord,    // a move answered "3"
  ServerLost,        // a move answered nothing: the server no longer answers
  StoppedByCaller,   // the record callback returned false
};

// The walk over one open cursor: the first-record move, then for each record the callback (its
// reads) and the next-record move, until a move answers "3". With testFirstMove, a first move
// answered "3" means there is no record and one answered nothing is a lost server (Normwell's
// runs); without it, the first record is read whatever the first move answered (Twinseek and the
// field listings). The cursor is not closed: that is the caller's last command.
WalkEnd Walk(dde::TDdeClientConv& conv, const std::string& handle, bool testFirstMove,
             const std::function<bool()>& eachRecord);

}  // namespace commands
