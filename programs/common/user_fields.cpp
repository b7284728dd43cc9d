/*
 * Lists the user-defined fields of Brimlode's Contudef dictionary over a DDE conversation.
 * RetrieveUserDefFields opens the dictionary through a request and walks its records, reading
 * three trimmed fields from each. It stores each character field whose name begins with 'U' in the
 * table from entry 1, then sends the close request for the handle. RetrieveUserDefFieldsOnOwnLink
 * first sets and opens the link, reporting each step, and closes the link only after a listing
 * that succeeds.
 */
#include "user_fields.h"

#include "brimlode_commands.h"
#include "seam.h"

int RetrieveUserDefFields(dde::TDdeClientConv& conv, UserDefTable& table) {
  const std::optional<std::string> handle = conv.RequestData(commands::kOpenContudef);
  if (!handle) return -1;

  int count = 0;
  bool failed = false;
  auto readTrimmed = [&](const char* field) {
    return commands::Trim(conv.RequestData(commands::Read(*handle, field)).value_or(std::string()));
  };
  const commands::WalkEnd end = commands::Walk(conv, *handle, false, [&] {
    const std::string name = readTrimmed("FIELD_NAME");
    const std::string length = readTrimmed("FIELD_LEN");
    const std::string type = readTrimmed("FIELD_TYPE");
    // Records with an empty name, a name not starting with 'U', or a type other than "C" are
    // skipped, and returning true keeps the walk going.
    if (name.empty() || name[0] != 'U' || type != "C") return true;
    const std::optional<int> len = commands::ParseInteger(length);
    // A FIELD_LEN that is not a number stops the walk, and the listing then reports -1.
    if (!len) {
      failed = true;
      return false;
    }
    ++count;
    table[count].Name = name;
    table[count].Len = *len;
    return count < UserDefTable::kCapacity;  // a full table ends the listing cleanly
  });
  if (failed || end == commands::WalkEnd::ServerLost) return -1;

  // The answer to the close request is not checked.
  conv.RequestData(commands::Close(*handle));
  return count;
}

int RetrieveUserDefFieldsOnOwnLink(dde::TDdeClientConv& conv, UserDefTable& table,
                                   const std::function<void(const std::string&)>& showStatus) {
  auto status = [&](const std::string& text) {
    if (showStatus) showStatus(text);
  };
  status("Establishing DDE Link");
  // The same failure path is taken whether SetLink or OpenLink fails.
  if (!conv.SetLink(commands::kService, commands::kTopic) || !conv.OpenLink()) {
    platform::Seam& seam = platform::Seam::Current();
    seam.SetBusyCursor(false);
    status("DDE Link Failed");
    seam.MessageBox(platform::BoxKind::Error, commands::LinkFailureText(kLinkFailedMessage, conv), platform::ButtonOk);
    return -1;
  }
  status("Link Established");
  const int count = RetrieveUserDefFields(conv, table);
  if (count >= 0) conv.CloseLink();  // after a failure the link stays open until the next listing
  return count;
}
