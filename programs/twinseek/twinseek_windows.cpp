#include "twinseek_windows.h"

#include <algorithm>

#include "twinseek_state.h"

namespace twinseek {

TGraphForm* GraphForm = nullptr;
TReportForm* ReportForm = nullptr;
TPreviewForm* PreviewForm = nullptr;
TProgressForm* ProgressForm = nullptr;
TLoadForm* LoadForm = nullptr;
TAppendCodesForm* AppendCodesForm = nullptr;

TProgressForm* CreateProgressForm(QWidget* parent) {
  return new TProgressForm(parent, {"GroupBox1", "Label3", "Label2", "ProgressBar"});
}

std::vector<UserField> UserFieldsListed() {
  std::vector<UserField> fields;
  const int count = std::min(UserDefCount, UserDefTable::kCapacity);
  for (int n = 1; n <= count; ++n) fields.push_back({UserDefFields[n].Name, UserDefFields[n].Len});
  return fields;
}

}  // namespace twinseek
