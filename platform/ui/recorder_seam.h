// A seam for tests: records every box, beep, cursor change, dialog and help call, and answers
// from a script instead of blocking. Installs itself for its lifetime.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "seam.h"

namespace platform {

class RecorderSeam : public Seam {
 public:
  struct Box {
    BoxKind kind;
    std::string text;
    int buttons;
    std::string caption;
  };

  RecorderSeam() { previous_ = Install(this); }
  ~RecorderSeam() override { Install(previous_); }

  // Scripted answers, used in order; a box without a scripted answer is answered with the first
  // of OK, Yes that it offers (else the first button it offers).
  std::deque<Button> answers;
  std::deque<std::optional<std::string>> fileAnswers;  // open and save dialogs
  bool printerAnswer = true;

  std::vector<Box> boxes;
  int beeps = 0;
  bool busy = false;
  int busyChanges = 0;
  std::vector<std::string> fileDialogs;  // titles
  std::vector<std::string> fileFilters;  // the filter of each file dialog
  std::vector<std::pair<std::string, std::string>> helpCalls;

  Button MessageBox(BoxKind kind, const std::string& text, int buttons, const std::string& caption) override {
    boxes.push_back({kind, text, buttons, caption});
    if (!answers.empty()) {
      Button b = answers.front();
      answers.pop_front();
      return b;
    }
    for (Button b : {ButtonOk, ButtonYes, ButtonNo, ButtonCancel})
      if (buttons & b) return b;
    return ButtonOk;
  }
  void Beep() override { ++beeps; }
  void SetBusyCursor(bool on) override {
    busy = on;
    ++busyChanges;
  }
  std::optional<std::string> OpenFileName(const std::string& title, const std::string&,
                                          const std::string& filter) override {
    return NextFile(title, filter);
  }
  std::optional<std::string> SaveFileName(const std::string& title, const std::string&,
                                          const std::string& filter) override {
    return NextFile(title, filter);
  }
  bool PrinterSetup() override { return printerAnswer; }
  void ShowHelp(const std::string& file, const std::string& topic) override { helpCalls.emplace_back(file, topic); }

  // The texts of the boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }

 private:
  std::optional<std::string> NextFile(const std::string& title, const std::string& filter) {
    fileDialogs.push_back(title);
    fileFilters.push_back(filter);
    if (fileAnswers.empty()) return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }

  Seam* previous_ = nullptr;
};

}  // namespace platform
