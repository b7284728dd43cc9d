// The one seam through which the programs reach what a person answers or sees outside a form:
// message boxes, the warning beep, the busy cursor, file and printer dialogs, and help.
// The programs call Seam::Current(); tests install a recorder that returns scripted answers,
// so no modal box ever blocks a test.
//
// Texts are Windows-1252 bytes, as everywhere behind the windows; an implementation converts them
// at the window boundary.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class BoxKind { Error, Warning, Information, Confirmation };

// Buttons a box offers (a bit set) and the answer it gives (one of them).
enum Button : int { ButtonOk = 1, ButtonCancel = 2, ButtonYes = 4, ButtonNo = 8 };

class Seam {
 public:
  virtual ~Seam() = default;

  // A modal message box of the given kind; returns the button that closed it. An empty caption
  // gives the kind's usual caption ("Error", "Warning", "Information", "Confirm").
  virtual Button MessageBox(BoxKind kind, const std::string& text, int buttons, const std::string& caption = {}) = 0;
  // The system's warning sound.
  virtual void Beep() = 0;
  // The hourglass cursor on (true) or the normal cursor back (false). Calls do not stack.
  virtual void SetBusyCursor(bool busy) = 0;
  // File dialogs: the chosen path, or nothing when cancelled. Paths (the folder and the answer)
  // are file-system bytes, not Windows-1252 text. `filter` is Qt's name-filter form,
  // e.g. "Match Reports (*.MRP)".
  virtual std::optional<std::string> OpenFileName(const std::string& title, const std::string& folder,
                                                  const std::string& filter) = 0;
  virtual std::optional<std::string> SaveFileName(const std::string& title, const std::string& folder,
                                                  const std::string& filter) = 0;
  // The printer set-up dialog; false when cancelled.
  virtual bool PrinterSetup() = 0;
  // Shows the help file (an HTML file) at its contents (empty topic) or at a topic's anchor.
  virtual void ShowHelp(const std::string& helpFile, const std::string& topic) = 0;

  // The seam in force; a Qt implementation unless a test installed another.
  static Seam& Current();
  // Installs a seam (nullptr restores the default); returns the one it replaces.
  static Seam* Install(Seam* seam);
};

// Sets the busy cursor for a scope and restores the normal cursor on every way out.
class BusyCursor {
 public:
  BusyCursor() { Seam::Current().SetBusyCursor(true); }
  ~BusyCursor() { Seam::Current().SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace platform
