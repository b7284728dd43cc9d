#include "standardize_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "brimlode_commands.h"
#include "change.h"
#include "scheme_table.h"

namespace normwell {

std::string StandardizeSummary(const StandardizeOutcome& outcome) {
  std::string text = outcome.total == 1 ? "1 standardization occurred."
                                        : std::to_string(outcome.total) + " standardizations occurred.";
  if (outcome.refused == 1) text += " 1 record could not be written.";
  if (outcome.refused > 1) text += " " + std::to_string(outcome.refused) + " records could not be written.";
  return text;
}

std::string NotWrittenText(const StandardizeRequest& request, const StandardizeOutcome& outcome) {
  std::string text;
  for (size_t r = 0; r < kNotWrittenReasons; ++r) {
    const NotWrittenRecords& records = outcome.notWritten[r];
    if (records.count == 0) continue;
    const bool one = records.count == 1;
    const std::string forms =
        one ? "standard form of 1 record" : "standard forms of " + std::to_string(records.count) + " records";
    const std::string field = "the " + request.field + " field";
    const std::string they = one ? "it" : "they";
    const std::string locked =
        one ? "the record may be locked by another user." : "the records may be locked by another user.";
    std::string paragraph;
    switch (static_cast<NotWrittenReason>(r)) {
      case NotWrittenReason::kLongerThanField:
        paragraph = "The " + forms + (one ? " is" : " are") + " longer than " +
                    (request.fieldLength ? "the " + std::to_string(*request.fieldLength) + " characters that " : "") +
                    field + " holds.";
        break;
      case NotWrittenReason::kRefused:
        // Brimlode answers "0" alike for a value too long for the field and a record locked by
        // another conversation; only a known length tells the two apart.
        if (request.fieldLength)
          paragraph = "Brimlode did not write the " + forms + ", though " + they + (one ? " fits " : " fit ") + field +
                      ": " + locked;
        else
          paragraph = "Brimlode did not write the " + forms + ": " + they + " may be longer than " + field +
                      " holds, or " + locked;
        break;
      case NotWrittenReason::kNoAnswer:
        paragraph = "Brimlode did not write the " + forms + ". " + commands::kAnsweredNothing;
        break;
      case NotWrittenReason::kNulCharacter:
        paragraph = one ? "The value or the " + forms +
                              " holds a NUL character, which would cut the value short, so it was not written."
                        : "The values or the " + forms +
                              " hold a NUL character, which would cut the values short, so they were not written.";
        break;
    }
    if (!records.accounts.empty()) {
      paragraph += records.accounts.size() == 1 ? " Account number " : " Account numbers ";
      for (size_t k = 0; k < records.accounts.size(); ++k) paragraph += (k ? ", " : "") + records.accounts[k];
      const long more = records.count - static_cast<long>(records.accounts.size());
      if (more > 0) paragraph += " and " + std::to_string(more) + " more";
      paragraph += ".";
    }
    text += (text.empty() ? "" : "\n\n") + paragraph;
  }
  return text;
}

std::string WrittenBeforeStop(long written) {
  if (written == 0) return "No record was standardized before the stop.";
  if (written == 1) return "1 record was standardized before the stop; it stays written.";
  return std::to_string(written) + " records were standardized before the stop; they stay written.";
}

FieldReader::FieldReader(dde::TDdeClientConv& conv, const std::string& handle, const std::string& field)
    : conv_(conv), readCommand_(commands::Read(handle, field)), accountCommand_(commands::Read(handle, "ACCOUNTNO")) {}

bool FieldReader::Read(std::string& value) {
  std::optional<std::string> answer = conv_.RequestData(readCommand_);
  const bool first = std::exchange(first_, false);
  if (answer) {
    if (fieldMissing_) return false;  // the table has the field: the first record was unreadable
    value = std::move(*answer);
    return true;
  }
  if (fieldMissing_) {
    value.clear();
    return true;
  }
  // Only here is the account number asked for; a record that cannot be read may not give it
  // either, and a link that is lost answers nothing at once.
  const std::optional<std::string> account = conv_.RequestData(accountCommand_);
  accountNo_ = account ? commands::Trim(*account) : std::string();
  if (first && account) {
    fieldMissing_ = true;
    value.clear();
    return true;
  }
  return false;
}

namespace {

// Unloads the run's scheme on every way out once loading began.
struct SchemeSlot {
  SchemeSlot() { QZAllocateMemory(1); }
  ~SchemeSlot() { QZUnLoadSchemeLibraries(); }
  SchemeSlot(const SchemeSlot&) = delete;
  SchemeSlot& operator=(const SchemeSlot&) = delete;
};

}  // namespace

StandardizeOutcome RunStandardization(dde::TDdeClientConv& conv, const StandardizeRequest& request,
                                      StandardizeView& view) {
  StandardizeOutcome outcome;
  auto fail = [&](StandardizeEnd end, std::string message = {}) {
    outcome.end = end;
    outcome.message = std::move(message);
    return outcome;
  };

  view.Status("Establishing DDE Link");
  if (!conv.SetLink(commands::kService, commands::kTopic) || !conv.OpenLink()) return fail(StandardizeEnd::LinkFailed);
  view.Status("Link Established");

  // Open the table; the count is asked before the filter, so it counts the whole table.
  const std::optional<std::string> handle = conv.RequestData(commands::OpenTable(request.table));
  if (!handle) return fail(StandardizeEnd::BrimlodeAccess);
  const std::optional<std::string> countAnswer = conv.RequestData(commands::kRecordCount);
  if (!countAnswer) return fail(StandardizeEnd::TableAccess);
  const std::optional<int> recordCount = commands::ParseInteger(*countAnswer);
  if (!recordCount) return fail(StandardizeEnd::TableAccess, "'" + *countAnswer + "' is not a valid integer value.");
  // A filter Brimlode cannot use lets no record through; the run ends saying why instead of
  // reporting that nothing needed standardizing.
  if (const std::optional<std::string> refusal =
          commands::FilterRefusal(conv.RequestData(commands::Filter(*handle, request.filterExpression))))
    return fail(StandardizeEnd::TableAccess, commands::FilterRefusedMessage(*refusal));
  std::optional<std::string> move = conv.RequestData(commands::MoveTop(*handle));
  if (!move) return fail(StandardizeEnd::BrimlodeAccess);

  view.ProgressShown(*recordCount > 0);
  view.Status("Processing...");

  {
    SchemeSlot slot;
    const std::string folder = commands::Trim(request.schemesFolder);
    if (QZLoadSchemeLibrary(folder.c_str(), request.schemeName.c_str()) != 0) {
      view.ProgressClosed();
      return fail(StandardizeEnd::SchemeNotLoaded);
    }

    const std::string mode(1, request.modeLetter);
    FieldReader reader(conv, *handle, request.field);
    const std::string skipCommand = commands::MoveSkip(*handle);
    const std::string unlockCommand = commands::Unlock(*handle);
    const std::string accountCommand = commands::Read(*handle, "ACCOUNTNO");
    // Counts a record whose changed value was not written, and names it while its reason has
    // room for more names. Only refused records pay for the read.
    auto notWritten = [&](NotWrittenReason reason) {
      ++outcome.refused;
      NotWrittenRecords& records = outcome.notWritten[static_cast<size_t>(reason)];
      if (++records.count > static_cast<long>(NotWrittenRecords::kNamed)) return;
      std::string account = commands::Trim(conv.RequestData(accountCommand).value_or(std::string()));
      if (!account.empty()) records.accounts.push_back(std::move(account));
    };
    char result[QZ_SCHEME_RESULT_SIZE];
    std::string answer;
    while (!commands::IsNoRecord(move)) {
      ++outcome.recordsRead;
      if (outcome.recordsRead % 10 == 0) {
        std::optional<int> percent;
        if (*recordCount > 0)
          percent = std::clamp(
              static_cast<int>(std::lround(static_cast<double>(outcome.recordsRead) * 100.0 / *recordCount)), 0, 100);
        view.Progress(outcome.recordsRead, percent);
      }
      if (!reader.Read(answer)) {
        view.ProgressClosed();
        return fail(StandardizeEnd::Unreadable,
                    commands::UnreadableContactMessage(reader.AccountNo(), conv, WrittenBeforeStop(outcome.written)));
      }
      const std::string value = commands::Trim(answer);
      int changes = 0;
      QZStandardizeScheme(mode.c_str(), request.schemeName.c_str(), value.c_str(), result, &changes);
      // The library works on NUL-terminated text: it sees a value holding a NUL only up to it, and
      // a result that holds one (from a Standard holding one) is shorter than the 254 characters of
      // every changed result. Writing either back would cut the value, so the record stays as it is.
      if (changes > 0 && (answer.find('\0') != std::string::npos || std::strlen(result) != kSchemeTextMax)) {
        notWritten(NotWrittenReason::kNulCharacter);
        changes = 0;
      }
      if (changes > 0) {
        std::string newValue = commands::Trim(result);
        if (newValue.empty()) newValue = " ";
        const std::optional<std::string> written =
            conv.RequestData(commands::Replace(*handle, request.field, newValue));
        if (!written && !conv.IsOpen()) {
          view.ProgressClosed();
          return fail(StandardizeEnd::WriteFailed);
        }
        conv.RequestData(unlockCommand);
        if (commands::ReplaceWritten(written)) {
          outcome.total += changes;
          ++outcome.written;
        } else if (!written) {
          notWritten(NotWrittenReason::kNoAnswer);
        } else {
          const bool tooLong = request.fieldLength && newValue.size() > static_cast<size_t>(*request.fieldLength);
          notWritten(tooLong ? NotWrittenReason::kLongerThanField : NotWrittenReason::kRefused);
        }
      }
      move = conv.RequestData(skipCommand);
      if (!move) {
        view.ProgressClosed();
        return fail(StandardizeEnd::BrimlodeAccess, WrittenBeforeStop(outcome.written));
      }
    }
    view.Status("Closing Table...");
  }  // the scheme is unloaded here

  conv.RequestData(commands::Close(*handle));
  view.Progress(outcome.recordsRead, 100);
  view.ProgressClosed();
  view.Status("Closing Link");
  conv.CloseLink();
  view.Status("Processing Complete");
  return outcome;
}

}  // namespace normwell
