/*
 * Defines the globals that twinseek_state.h declares: the strings start empty, the counts start at
 * zero, and the separator and quote character start as TAB and the double quote.
 */
#include "twinseek_state.h"

namespace twinseek {

std::string ProgramFolder;
std::string LibFolder;
std::string HelpFolder;
std::string TempFolder;
std::string WorkDir;

char Separator = '\t';
char QuoteChar = '"';

std::array<std::string, 6> ColumnCaptions;
std::string HeaderLine;
std::string GroupSep;
std::string RecordLine;
std::string MatchKey;
int MatchCodeLen = 0;
int RecordTotal = 0;
int UserDefCount = 0;
UserDefTable UserDefFields;

std::string ReportFile;
bool NewReport = false;
common::FileIdentity WorkingReportIdentity;

}  // namespace twinseek
