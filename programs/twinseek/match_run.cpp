// The match run, started by the forward button on the criteria page.
#include "match_run.h"

#include <QAction>
#include <QComboBox>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "append_codes_form.h"
#include "brimlode_commands.h"
#include "data_grid.h"
#include "filter_editor.h"
#include "main_form.h"
#include "match_key.h"
#include "private_files.h"
#include "report_display.h"
#include "run_hold.h"
#include "seam.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {
namespace {

using platform::BoxKind;
using platform::Seam;

constexpr int kProgressEvery = 10;
const char* const kContact1Table = "CONTACT1";
const char* const kContact2Table = "CONTACT2";
const char* const kAnalyzingCaption = "Analyzing the Contact1 table";
const char* const kSearchingCaption = "Searching for duplicates";

// The fields a run reads for each contact, in this order.
const char* const kAccountNo = "ACCOUNTNO";
const char* const kContactFieldNames[] = {"COMPANY", "CONTACT", "ADDRESS1", "ADDRESS2",
                                          "CITY",    "STATE",   "ZIP",      "PHONE1"};

// The finder's search updates go to the progress window and the main window of the run.
class RunProgress : public SearchProgress {
 public:
  TMainForm* main = nullptr;
  TProgressForm* progress = nullptr;

  void ShowSearchProgress(int percent, std::int64_t searched) override {
    if (progress != nullptr) {
      progress->SetPercent(percent);
      progress->SetCount(searched);
    }
    if (!pacer_.Due()) return;
    if (progress != nullptr) progress->Repaint();
    RepaintMainWindow();
  }
  void RepaintMainWindow() override {
    if (main != nullptr) main->repaint();
  }
  void Failing() override { CloseProgressWindow(); }
  // Every way out of a failed run closes the progress window, before its box where the run shows
  // one: a meter left on screen would say that the run is still working.
  void CloseProgressWindow() {
    if (progress != nullptr) progress->hide();
  }

 private:
  common::PaintPacer pacer_;
};

RunProgress runProgress;
std::unique_ptr<DuplicateFinder> finder;
std::FILE* workingReport = nullptr;  // open from its creation to the end of the run
bool running = false;

void ErrorBox(const std::string& text, bool beep = true) {
  Seam& seam = Seam::Current();
  if (beep) seam.Beep();
  seam.MessageBox(BoxKind::Error, text, platform::ButtonOk);
}

// The record count only: a count answered with nothing leaves the meter off, nothing more.
std::string Answer(const std::optional<std::string>& answer) { return answer.value_or(std::string()); }

// One run: the state that lives from the start of MatchButtonClick to its end.
class MatchRun {
 public:
  MatchRun(TMainForm& form, TProgressForm& progress) : form_(form), progress_(progress), conv_(form.DdeClientConv) {}

  void Run();

 private:
  bool ReadCriteria();
  void SetCaptions();
  bool ChooseWriteBackTarget();
  bool CreateWorkingReport();
  bool OpenReadCursor();
  bool ReadContacts();
  bool ReadContact();
  bool StopAtUnanswered(std::optional<std::string> accountNo);
  bool StopAtCutOffWrite(const std::string& accountNo);
  bool CloseConversation();
  bool SearchBuckets();
  void TellWhatWasNotDone();
  void Fail(const std::string& message) {
    runProgress.CloseProgressWindow();
    ErrorBox(message);
    ExitCleanup(form_);
  }
  std::optional<std::string> Read(const char* field) { return conv_.RequestData(commands::Read(readCursor_, field)); }
  void ShowCount(int count) {
    progress_.SetCount(count);
    if (!pacer_.Due()) return;
    progress_.Repaint();
    form_.repaint();
  }

  TMainForm& form_;
  TProgressForm& progress_;
  std::optional<common::RunHold> hold_;
  common::PaintPacer pacer_;
  dde::TDdeClientConv& conv_;
  Criteria criteria_;
  bool writeBack_ = false;
  std::string readCursor_, updateCursor_, targetTable_, targetField_;
  int visited_ = 0;
  // The target field is not in the target table: Brimlode answers its replaces with nothing,
  // which then says only that the key was not stored.
  bool targetMissing_ = false;
  // What the write-back did and could not do: the keys Brimlode answered as written, the contact
  // whose seek found nothing (the loop ended there) and the number of contacts whose key Brimlode
  // did not write.
  int written_ = 0;
  std::optional<std::string> notFoundAccount_;
  int notWritten_ = 0;
};

void MatchRun::Run() {
  // The run holds the windows until its report is shown: what the user clicks or types in the
  // meantime is dropped.
  hold_.emplace();
  // 1. The link.
  if (!conv_.SetLink(commands::kService, commands::kTopic) || !conv_.OpenLink()) {
    ErrorBox(commands::LinkFailureText(kLinkErrorMessage, conv_), false);
    return;
  }
  // 2. The criteria.
  if (!ReadCriteria()) {
    ErrorBox(kNoCriteriaMessage);
    return;
  }
  // 3. The captions.
  progress_.SetPercent(0);
  form_.repaint();
  SetCaptions();
  // 4 and 5. The write-back: confirmed, then its target.
  writeBack_ = form_.AppendMatchCodes1->isChecked();
  if (writeBack_) {
    Seam::Current().Beep();
    if (Seam::Current().MessageBox(BoxKind::Warning, kRebuildWarning, platform::ButtonYes | platform::ButtonNo) !=
        platform::ButtonYes)
      return;
    if (!ChooseWriteBackTarget()) return;
  }
  // 6. The working report.
  if (!CreateWorkingReport()) return;
  // 7. The read cursor, filtered and in account-number order.
  Seam::Current().SetBusyCursor(true);
  if (!OpenReadCursor()) return;
  // 8. The bucket files.
  form_.repaint();
  GroupSep.assign(6, Separator);
  // A finder of its own for every run: the one of the last run deletes what it left as it goes.
  finder.reset();
  finder = std::make_unique<DuplicateFinder>(WorkDir, &runProgress);
  if (finder->BeginRun(Separator) != 0) {
    ExitCleanup(form_);
    return;
  }
  // 9 and 10. The record count, the progress window and the record loop.
  if (!ReadContacts()) return;
  // 11 and 12. The cursors and the link.
  if (!CloseConversation()) return;
  // 13 to 15. Full buckets split, the header, the search.
  if (!SearchBuckets()) return;
  // 16. The end.
  std::fclose(workingReport);
  workingReport = nullptr;
  Seam::Current().SetBusyCursor(false);
  progress_.SetPercent(100);
  progress_.Repaint();
  form_.repaint();
  progress_.hide();  // closed by the run only: the window answers no close request of its own
  hold_.reset();
  TellWhatWasNotDone();
  DisplayMatchReport(form_, MatchFinder().GroupCount(), MatchFinder().DuplicateCount());
}

bool MatchRun::ReadCriteria() {
  bool any = false;
  for (int row = 0; row < kCriterionRows; ++row) {
    const int gridRow = TMainForm::kCompany + row;
    criteria_[row].on = form_.DefGrid->Cell(TMainForm::kCriteriaCol, gridRow) == "1";
    criteria_[row].sensitivity = form_.DefGrid->Cell(TMainForm::kSensitivityCol, gridRow).toStdString();
    any = any || criteria_[row].on;
  }
  return any;
}

void MatchRun::SetCaptions() {
  MatchCodeLen = MatchCodeLenOf(criteria_);
  ColumnCaptions = ColumnCaptionsOf(criteria_);
  HeaderLine = HeaderLineOf(ColumnCaptions, Separator);
}

bool MatchRun::ChooseWriteBackTarget() {
  // A dictionary that cannot be listed leaves the CONTACT2 fields unknown: no target can be
  // offered safely, so the run stops as on any failure of this step.
  UserDefCount = form_.RetrieveUserDefFields();
  if (UserDefCount < 0) {
    UserDefCount = 0;
    Fail(commands::LinkFailureText(kUpdateConnectionMessage, conv_));
    return false;
  }
  TAppendCodesForm& dialog = *AppendCodesForm;
  if (dialog.exec() != QDialog::Accepted) {
    if (Seam::Current().MessageBox(BoxKind::Information, kContinueWithoutAppendMessage,
                                   platform::ButtonYes | platform::ButtonNo) != platform::ButtonYes) {
      ExitCleanup(form_);
      return false;
    }
    writeBack_ = false;
    form_.AppendMatchCodes1->setChecked(false);
    return true;
  }
  const bool contact2 = dialog.TblComboBox->currentIndex() == TAppendCodesForm::kContact2;
  targetTable_ = contact2 ? kContact2Table : kContact1Table;
  const UserField* chosen = dialog.ChosenField();
  targetField_ = chosen != nullptr ? chosen->name : std::string();
  const std::optional<std::string> handle =
      conv_.RequestData(contact2 ? commands::kOpenContact2 : commands::kOpenContact1);
  if (!handle || targetField_.empty()) {
    Fail(commands::LinkFailureText(kUpdateConnectionMessage, conv_));
    return false;
  }
  updateCursor_ = *handle;
  conv_.RequestData(commands::SetOrder(updateCursor_, contact2 ? commands::kOrderContact2 : commands::kOrderContacc));
  // Whether the table has the field: before the first-record move Brimlode answers a read of a
  // field it has with the empty text, and one of a field it does not have with nothing.
  const std::optional<std::string> field = conv_.RequestData(commands::Read(updateCursor_, targetField_));
  if (!field && !conv_.IsOpen()) {
    Fail(commands::LinkFailureText(kUpdateConnectionMessage, conv_));
    return false;
  }
  targetMissing_ = !field;
  conv_.RequestData(commands::MoveTop(updateCursor_));
  return true;
}

bool MatchRun::CreateWorkingReport() {
  ReportFile = WorkDir + kWorkingReportName;
  if (workingReport != nullptr) std::fclose(workingReport);
  // Contact data: readable by the user only, created afresh, never through a planted link.
  workingReport = common::CreatePrivateStream(ReportFile, &WorkingReportIdentity);
  if (workingReport == nullptr) {
    Fail(kCreateReportMessage);
    return false;
  }
  return true;
}

bool MatchRun::OpenReadCursor() {
  const std::optional<std::string> handle = conv_.RequestData(commands::kOpenContact1);
  if (!handle) {
    Fail(commands::LinkFailureText(kOpenContact1Message, conv_));
    return false;
  }
  readCursor_ = *handle;
  const std::vector<std::string> memo = common::Form1 != nullptr ? common::Form1->Lines() : std::vector<std::string>{};
  // A filter Brimlode cannot use would let no contact through: the run would end as if the
  // contacts held no duplicates. It ends here instead, saying why.
  const std::optional<std::string> refusal =
      commands::FilterRefusal(conv_.RequestData(commands::Filter(readCursor_, commands::FilterExpression(memo))));
  if (refusal) {
    Fail(commands::FilterRefusedMessage(*refusal));
    return false;
  }
  conv_.RequestData(commands::SetOrder(readCursor_, commands::kOrderContacc));
  return true;
}

bool MatchRun::ReadContacts() {
  RecordTotal = 0;
  const std::optional<int> count = commands::ParseInteger(Answer(conv_.RequestData(commands::kRecordCount)));
  if (count && *count > 0) RecordTotal = *count;
  progress_.SetCaption(kAnalyzingCaption);
  progress_.ShowMeter(RecordTotal > 0);
  progress_.SetPercent(0);
  progress_.SetCount(0);
  progress_.show();
  progress_.Repaint();

  // The first-record move is tested: a table or a filter without records gives no contact.
  const commands::WalkEnd end = commands::Walk(conv_, readCursor_, true, [this] { return ReadContact(); });
  if (end == commands::WalkEnd::ServerLost) {
    const std::string done = RunStoppedText(writeBack_, written_, targetField_);
    if (conv_.IsOpen()) {
      // Brimlode still answers but would not move to the next contact (a damaged table, for one).
      Fail(commands::UnreadableContactMessage(std::string(), conv_, done));
    } else {
      // Brimlode no longer answers. The keys already written stay: the user is told how far the
      // write-back got.
      Fail(writeBack_ ? std::string(kReadErrorMessage) + "\n\n" + done : std::string(kReadErrorMessage));
    }
    return false;
  }
  // A loop stopped by a failure has been told and cleaned up; one stopped by a contact the
  // write-back could not find goes on to the search.
  return end != commands::WalkEnd::StoppedByCaller || notFoundAccount_.has_value();
}

// One contact: its record line, its key into a bucket file, the key written back. False ends
// the loop: after a failure that has been reported and cleaned up, or after a contact that the
// write-back could not find. Every field read is one CONTACT1 has, and every request is one
// Brimlode answers while it can: a request answered with nothing stops the run, so that no
// contact joins the buckets with fields it never got.
bool MatchRun::ReadContact() {
  ++visited_;
  if (visited_ % kProgressEvery == 0) {
    if (RecordTotal > 0)
      progress_.SetPercent(static_cast<int>(static_cast<std::int64_t>(visited_) * 100 / RecordTotal));
    ShowCount(visited_);
  }
  // Only the write-back seeks the contact by its account number.
  std::optional<std::string> accountNo;
  if (writeBack_) {
    accountNo = Read(kAccountNo);
    if (!accountNo) return StopAtUnanswered(std::string());  // not known: no second try
  }
  ContactFields contact;
  std::string* const fields[] = {&contact.company, &contact.contact, &contact.address1, &contact.address2,
                                 &contact.city,    &contact.state,   &contact.zip,      &contact.phone1};
  for (size_t i = 0; i < std::size(fields); ++i) {
    std::optional<std::string> value = Read(kContactFieldNames[i]);
    if (!value) return StopAtUnanswered(accountNo);
    *fields[i] = std::move(*value);
  }
  const RecordFields recordFields = RecordFieldsOf(contact);
  RecordLine = RecordLineOf(recordFields, Separator, QuoteChar);
  MatchKey = MatchKeyOf(criteria_, contact, recordFields);

  if (!IsBlankMatchKey(MatchKey) && MatchFinder().HashInputRecord(MatchKey, RecordLine + MatchKey) != 0) {
    ExitCleanup(form_);
    return false;
  }
  if (writeBack_) {
    const std::optional<std::string> found = conv_.RequestData(commands::Seek(updateCursor_, *accountNo));
    if (commands::IsNoRecord(found)) {
      notFoundAccount_ = *accountNo;
      return false;
    }
    if (!found) return StopAtUnanswered(accountNo);
    const std::optional<std::string> written =
        conv_.RequestData(commands::Replace(updateCursor_, targetField_, MatchKey));
    // A replace that lost the link may have been written all the same; one that Brimlode answered
    // with nothing was not.
    if (!written && !targetMissing_)
      return conv_.IsOpen() ? StopAtUnanswered(accountNo) : StopAtCutOffWrite(*accountNo);
    if (commands::ReplaceWritten(written))
      ++written_;
    else
      ++notWritten_;
    if (!conv_.RequestData(commands::Unlock(updateCursor_))) return StopAtUnanswered(accountNo);
  }
  return true;
}

// Ends the run at a contact a request of which Brimlode answered with nothing: the error box names
// the contact (by `accountNo` when it was read) and says what the run had done, and the clean-up
// follows. False, to end the loop.
bool MatchRun::StopAtUnanswered(std::optional<std::string> accountNo) {
  // Without the write-back the account number is not read for each contact: it is asked for now,
  // unless Brimlode no longer answers at all.
  if (!accountNo && conv_.IsOpen()) accountNo = conv_.RequestData(commands::Read(readCursor_, kAccountNo));
  Fail(commands::UnreadableContactMessage(commands::Trim(accountNo.value_or(std::string())), conv_,
                                          RunStoppedText(writeBack_, written_, targetField_)));
  return false;
}

// Ends the run at the contact whose replace lost the link before its answer came: the error box
// says that its write may have been made and counts the writes Brimlode confirmed, and the
// clean-up follows. False, to end the loop.
bool MatchRun::StopAtCutOffWrite(const std::string& accountNo) {
  Fail(WriteCutOffMessage(accountNo, targetField_, RunStoppedText(writeBack_, written_, targetField_)));
  return false;
}

bool MatchRun::CloseConversation() {
  conv_.RequestData(commands::Close(readCursor_));
  if (writeBack_) conv_.RequestData(commands::Close(updateCursor_));
  conv_.CloseLink();
  if (RecordTotal > 0) progress_.SetPercent(100);
  RecordTotal = visited_;
  ShowCount(visited_);
  return true;
}

bool MatchRun::SearchBuckets() {
  DuplicateFinder& buckets = MatchFinder();
  if (buckets.CloseOrSplitBuckets() != 0) {
    ExitCleanup(form_);
    return false;
  }
  const std::string header = HeaderLine + "\r\n";
  if (std::fwrite(header.data(), 1, header.size(), workingReport) != header.size() ||
      std::fflush(workingReport) != 0) {
    Fail(kWriteHeaderMessage);
    return false;
  }
  buckets.BeginSearch(RecordTotal);
  progress_.ShowMeter(true);
  progress_.SetPercent(0);
  progress_.SetCount(0);
  progress_.SetCaption(kSearchingCaption);
  progress_.Repaint();
  form_.repaint();
  if (buckets.SearchBucketFiles(workingReport) != 0) {
    ExitCleanup(form_);
    return false;
  }
  // The groups must be on disk before the report is read: a write that fails only when the
  // buffer is flushed is still a failed write.
  if (std::fflush(workingReport) != 0) {
    Fail(kWriteHeaderMessage);
    return false;
  }
  return true;
}

void MatchRun::TellWhatWasNotDone() {
  if (notFoundAccount_)
    Seam::Current().MessageBox(BoxKind::Warning, SeekStoppedMessage(*notFoundAccount_, targetTable_, visited_),
                               platform::ButtonOk);
  if (notWritten_ > 0)
    Seam::Current().MessageBox(BoxKind::Warning, NotAppendedMessage(notWritten_, targetField_), platform::ButtonOk);
}

}  // namespace

bool MatchRunning() { return running; }

DuplicateFinder& MatchFinder() {
  if (!finder || finder->WorkDir() != WorkDir) finder = std::make_unique<DuplicateFinder>(WorkDir, &runProgress);
  return *finder;
}

void ExitCleanup(TMainForm& form) {
  if (finder) finder->DeleteBucketFiles();
  // The working report of a failed run holds only part of the groups, and contact data with
  // them: it goes with the bucket files. A report this run did not create is left alone.
  if (workingReport != nullptr) {
    std::fclose(workingReport);
    workingReport = nullptr;
    std::remove((WorkDir + kWorkingReportName).c_str());
  }
  form.DdeClientConv.CloseLink();
  Seam::Current().SetBusyCursor(false);
  runProgress.CloseProgressWindow();
}

std::string SeekStoppedMessage(const std::string& accountNo, const std::string& table, int contactsRead) {
  return "Contact " + commands::Trim(accountNo) + " was not found in the Brimlode " + table +
         " file. Match codes were appended up to that contact only, and the report covers only the " +
         std::to_string(contactsRead) + " contacts read so far.";
}

std::string RunStoppedText(bool writeBack, int keysWritten, const std::string& field) {
  std::string text = "No duplicate report was made.";
  if (!writeBack) return text;
  if (keysWritten == 0) return text + " No match code had been written to the " + field + " field before the stop.";
  return text + " Match codes had been written to the " + field + " field of " + std::to_string(keysWritten) +
         (keysWritten == 1 ? " contact" : " contacts") + " before the stop; they stay written.";
}

std::string WriteCutOffMessage(const std::string& accountNo, const std::string& field, const std::string& done) {
  return "The link to Brimlode was lost while the match code of contact " + commands::Trim(accountNo) +
         " was being written to the " + field +
         " field (Brimlode did not answer in time, or the connection was lost). That write may have been made; it "
         "is not counted below.\n\n" +
         done;
}

std::string NotAppendedMessage(int contacts, const std::string& field) {
  return "Brimlode did not store the match code in the " + field + " field of " + std::to_string(contacts) +
         (contacts == 1 ? " contact." : " contacts.") + " The duplicate report is complete.";
}

void TMainForm::MatchButtonClick() {
  if (running) return;  // the run's own repaints never start a second one
  running = true;
  if (ProgressForm == nullptr) ProgressForm = CreateProgressForm(this);
  if (AppendCodesForm == nullptr) AppendCodesForm = new TAppendCodesForm(UserFieldsListed, this);
  runProgress.main = this;
  runProgress.progress = ProgressForm;
  MatchRun(*this, *ProgressForm).Run();
  running = false;
}

}  // namespace twinseek
