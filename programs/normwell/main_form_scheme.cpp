// Tables and the analysis wizard, the scheme editor and the standardization run.
#include <QPainter>
#include <QRect>

#include "main_form.h"

namespace normwell {

void TMainForm::Contact11Click() {}
void TMainForm::Contact21Click() {}
void TMainForm::ContSupp1Click() {}
void TMainForm::ContHist1Click() {}
void TMainForm::SwitchTable(QAction*, const std::string&) {}
void TMainForm::UseWizard1Click() {}
int TMainForm::RetrieveUserDefFields() { return -1; }

void TMainForm::LoadScheme() {}
void TMainForm::SaveScheme() {}
void TMainForm::SortSchemeGrid() {}
bool TMainForm::IsInScheme(const std::string&) const { return false; }
void TMainForm::AddButtonClick() {}
void TMainForm::DeleteButtonClick() {}
void TMainForm::AddtoSchemeButtonClick() {}
void TMainForm::AddToScheme1Click() {}
void TMainForm::CompareAnalysisToScheme1Click() {}
void TMainForm::ConfirmDelete1Click() {}
void TMainForm::SchemeStringGridDrawCell(int, int, QPainter&, const QRect&, bool) {}
bool TMainForm::SchemeStringGridSelectCell(int, int) { return true; }
void TMainForm::DataEditChange() {}
void TMainForm::VirtualSelectStandardChange() {}

void TMainForm::StandardizeButtonClick() {}
void TMainForm::PerformStandardization1Click() {}

}  // namespace normwell
