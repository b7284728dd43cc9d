#include "standardize_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    const std::string readCommand = commands::Read(*handle, request.field);
    const std::string skipCommand = commands::MoveSkip(*handle);
    const std::string unlockCommand = commands::Unlock(*handle);
    char result[QZ_SCHEME_RESULT_SIZE];
    while (!commands::IsNoRecord(move)) {
      ++outcome.recordsRead;
      if (outcome.recordsRead % 10 == 0) {
        std::optional<int> percent;
        if (*recordCount > 0)
          percent = std::clamp(
              static_cast<int>(std::lround(static_cast<double>(outcome.recordsRead) * 100.0 / *recordCount)), 0, 100);
        view.Progress(outcome.recordsRead, percent);
      }
      const std::string answer = conv.RequestData(readCommand).value_or("");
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
        if (commands::ReplaceWritten(written))
          outcome.total += changes;
        else
          ++outcome.refused;
      }
      move = conv.RequestData(skipCommand);
      if (!move) {
        view.ProgressClosed();
        return fail(StandardizeEnd::BrimlodeAccess);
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
