#include "shell/command_line.h"

#include <string>

#include "platform/console_host.h"

#ifndef KALVOST_VERSION
#define KALVOST_VERSION "0.1"
#endif

namespace kalvost {

namespace {

struct Job {
  const char* keyword;
  const char* shortForm;
  const char* text;
};

// The jobs in the order of the keyword table.
constexpr Job kJobs[] = {
    {"EXPORT", "/EXPORT", "write records as delimited text"},
    {"IMPORT", "/IMPORT", "read delimited text into a data file"},
    {"DATEISORTIEREN", "/SORT", "sort a data file in place"},
    {"RESTOREINDEX", "/RESTORE", "rebuild every index file of a data file"},
    {"UNLIMITEDTOLIMITEDFILES", "/LIMITED", "move the per-record text files into the .EXT file"},
    {"LIMITEDTOUNLIMITEDFILES", "/UNLIMITED", "move the .EXT file's texts into per-record files"},
    {"MAKENEWDATAFILE", "/NEW", "create a new data file from a mask"},
    {"MASKEMODIFIZIEREN", "/MODIFYMASK", "change a mask"},
    {"MASKEKOPIEREN", "/COPYMASK", "copy a mask"},
    {"TRANSFERFILEERSTELLEN", "/TRANSFERFILE", "map the fields of one mask onto another"},
    {"INNEUEDATEISORTIEREN", "/SORTINTO", "sort a range of a data file into a new one"},
    {"MAKECHARSET", "/MAKECHARSET", "create a character translation table"},
    {"MODIFYCHARSET", "/MODIFYCHARSET", "change a character translation table"},
    {"EDITMASK", "/EDITMASK", "edit the header lines of a mask"},
    {"MAKEENVELOPE", "", "create an envelope layout"},
    {"MODIFYENVELOPE", "", "change an envelope layout"},
    {"", "/ENVELOPE", "create or change envelope layouts, repeatedly"},
};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void PrintUsage() {
  host::PrintPlainLine("Usage: kalvost KEYWORD", false);
  host::PrintPlainLine("       kalvost --help | --version", false);
  host::PrintPlainLine("", false);
  host::PrintPlainLine("Runs one maintenance job on a database of fixed 256-byte records in a", false);
  host::PrintPlainLine("full-screen dialogue, then ends. The keyword may be typed in either case.", false);
  host::PrintPlainLine("", false);
  for (const Job& job : kJobs)
    host::PrintPlainLine("  " + Padded(job.keyword, 24) + Padded(job.shortForm, 16) + job.text, false);
  host::PrintPlainLine("", false);
  host::PrintPlainLine("With standard input not a terminal, keys are read from it and the last", false);
  host::PrintPlainLine("screen is printed at the end. See kalvost(1).", false);
}

}  // namespace

bool RunInformationOption(std::string_view argument) {
  if (argument == "--help" || argument == "-h") {
    PrintUsage();
    return true;
  }
  if (argument == "--version") {
    host::PrintPlainLine("kalvost " KALVOST_VERSION, false);
    return true;
  }
  return false;
}

}  // namespace kalvost
