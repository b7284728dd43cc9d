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
        ++outcome.refused;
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
        } else {
          ++outcome.refused;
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
