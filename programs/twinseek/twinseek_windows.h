// The windows of the running program, created once by the program block in this order and
// kept until the program ends (MainForm, the first, is declared in main_form.h).
#pragma once

#include <vector>

#include "append_codes_form.h"
#include "progress_form.h"

namespace twinseek {

class TGraphForm;
class TReportForm;
class TPreviewForm;
using common::TProgressForm;
class TLoadForm;

extern TGraphForm* GraphForm;
extern TReportForm* ReportForm;
extern TPreviewForm* PreviewForm;
extern TProgressForm* ProgressForm;
extern TLoadForm* LoadForm;
extern TAppendCodesForm* AppendCodesForm;

// The program block's windows, created in their order, each kept in its global: MainForm first,
// the others owned by it and hidden until a run or a menu shows them.
void CreateProgramWindows();

// The progress window of the match run, its controls named as Twinseek names them.
TProgressForm* CreateProgressForm(QWidget* parent);

// The user-defined fields of the last listing (entries 1 to UserDefCount), for the append dialog.
std::vector<UserField> UserFieldsListed();

}  // namespace twinseek
