// The data analysis run and the permutation list's handlers.
#include <QAction>
#include <QColor>

#include "main_form.h"
#include "virtual_list_box.h"

namespace normwell {

void TMainForm::DataAnalysisButtonClick() {}
void TMainForm::PerformDataAnalysis1Click() { DataAnalysisButtonClick(); }
void TMainForm::PhraseMode1Click() {}
void TMainForm::ElementMode1Click() {}
void TMainForm::Alphabetical1Click() {}
void TMainForm::ByOccurrence1Click() {}
void TMainForm::SmartClustering1Click() { SmartClustering1->setChecked(!SmartClustering1->isChecked()); }

std::string TMainForm::VirtualListboxGetItem(int index) const { return Analysis.DisplayLine(index); }

void TMainForm::VirtualListboxGetItemColor(int index, QColor& textColour, QColor&) const {
  textColour = Analysis.Unaccounted(index) ? QColor(255, 0, 0) : QColor(Qt::black);
}

bool TMainForm::VirtualListboxIsSelected(int index) const { return Analysis.Selected(index); }

void TMainForm::VirtualListboxSelect(int index, bool selected) {
  if (index >= 0) {
    Analysis.SetSelected(index, selected);
    return;
  }
  if (!selected) {
    Analysis.ClearSelected();
    return;
  }
  for (int line = 0; line < VirtualListbox->NumItems(); ++line) Analysis.SetSelected(line, true);
}

void TMainForm::VirtualListboxDblClick() {}

}  // namespace normwell
