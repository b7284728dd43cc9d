// The user-defined fields of the contact tables, as Brimlode's field dictionary Contudef lists
// them: every character field whose name begins with a capital U.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "TDdeClientConv.h"

// One user-defined field: its trimmed name and its length (the dictionary's FIELD_LEN).
struct UserDefType {
  std::string Name;
  int Len = 0;
};

// The program's table of user-defined fields, numbered from 1 to kCapacity.
class UserDefTable {
 public:
  static constexpr int kCapacity = 255;
  // Entry n, 1 <= n <= kCapacity.
  UserDefType& operator[](int n) { return entries_.at(static_cast<size_t>(n - 1)); }
  const UserDefType& operator[](int n) const { return entries_.at(static_cast<size_t>(n - 1)); }

 private:
  std::array<UserDefType, kCapacity> entries_{};
};

// Twinseek's listing, on a conversation the caller has opened and keeps open: fills the table
// from entry 1 and returns how many entries it filled, or -1 when the listing failed (the open
// answered nothing, a move answered nothing, or a FIELD_LEN is no number; entries stored before
// the failure stay). A dictionary with more than 255 such fields lists the first 255.
int RetrieveUserDefFields(dde::TDdeClientConv& conv, UserDefTable& table);

// Normwell's listing: sets the link to "BRIMLODE", "DATA", opens it, lists as above and closes the
// link again. The steps are shown through showStatus (panel 1 of the status bar); when the link
// cannot be opened, the default cursor comes back, the error box is shown and -1 is returned.
int RetrieveUserDefFieldsOnOwnLink(dde::TDdeClientConv& conv, UserDefTable& table,
                                   const std::function<void(const std::string&)>& showStatus);

inline constexpr char kLinkFailedMessage[] = "Could not establish DDE link. Be sure Brimlode is running.";
