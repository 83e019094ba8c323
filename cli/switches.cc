// switches.cc - the table of switches and what each one stores.
#include "cli/switches.h"

#include <array>
#include <optional>

#include "cli/arguments.h"
#include "cli/options.h"
#include "platform/platform.h"

namespace hsum {
namespace {

const std::wstring NeedsName = L"a file name must follow the colon";

// The number of -j:<n>, nullopt when it is not a number from 1 to
// MostWorkers.
std::optional<int> WorkerCountValue(const std::wstring& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int count = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    count = count * 10 + (c - L'0');
  }
  if (count < 1 || count > MostWorkers) return std::nullopt;
  return count;
}

std::optional<TOutputFormat> FormatValue(const std::wstring& text) {
  if (platform::SameTextIgnoreCase(text, L"hsum")) return ofHsum;
  if (platform::SameTextIgnoreCase(text, L"md5sum")) return ofMd5sum;
  if (platform::SameTextIgnoreCase(text, L"bsd")) return ofBsd;
  return std::nullopt;
}

// A switch without a value: sets one flag of the options.
template <bool TOptions::*Flag>
std::wstring SetFlag(const std::wstring&, TOptions& options) {
  options.*Flag = true;
  return L"";
}

// A value switch that names a file, which it must.
template <auto TOptions::*Field>
std::wstring SetFileName(const std::wstring& value, TOptions& options) {
  if (value.empty()) return NeedsName;
  options.*Field = value;
  return L"";
}

std::wstring SetWorkers(const std::wstring& value, TOptions& options) {
  const std::optional<int> count = WorkerCountValue(value);
  if (!count) return L"the number of workers, 1 to " + std::to_wstring(MostWorkers);
  options.Workers = *count;
  return L"";
}

std::wstring SetFormat(const std::wstring& value, TOptions& options) {
  const std::optional<TOutputFormat> format = FormatValue(value);
  if (!format) return L"hsum, md5sum or bsd";
  options.Format = *format;
  options.FormatGiven = true;
  return L"";
}

std::wstring SetCheckList(const std::wstring& value, TOptions& options) {
  if (value.empty()) return L"the list's name must follow the colon";
  options.CheckList = value;
  return L"";
}

std::wstring SetRoot(const std::wstring& value, TOptions& options) {
  // An empty -root: moves nothing.
  if (!value.empty()) options.Root = value;
  return L"";
}

std::wstring AddExclude(const std::wstring& value, TOptions& options) {
  if (value.empty()) return L"a mask must follow the colon";
  options.Excludes.push_back(value);
  return L"";
}

const std::array<TSwitch, 14> SwitchTable = {{
    {L"s", suBoth, SetFlag<&TOptions::Recursive>, false, L""},
    {L"out:", suRun, SetFileName<&TOptions::OutputList>, false, L""},
    {L"all", suBoth, SetFlag<&TOptions::AllFolders>, false,
     L" - with %ps, also folders whose names begin with a full stop."},
    {L"x:", suBoth, AddExclude, true,
     L"<mask> - leave out the files and folders it matches (with a /, by path)."},
    {L"j:", suBoth, SetWorkers, false, L"<n> - hash with n worker threads, 1 to 64."},
    {L"format:", suBoth, SetFormat, false,
     L"md5sum|bsd|hsum - sum lines as md5sum (or md5sum --tag) prints them."},
    {L"files:", suRun, SetFileName<&TOptions::NamesFile>, false,
     L"<file> - take the targets from the file (- the standard input)."},
    {L"check:", suCheck, SetCheckList, false,
     L"<list> - verify the sums of a list (- the standard input)."},
    {L"q", suCheck, SetFlag<&TOptions::Quiet>, false,
     L" - with %pcheck:, files that are OK leave no lines."},
    {L"missingok", suCheck, SetFlag<&TOptions::MissingOk>, false,
     L" - with %pcheck:, a missing listed file does not fail the check."},
    {L"root:", suCheck, SetRoot, false,
     L"<folder> - with %pcheck:, the folder that the list's names start from."},
    {L"new", suCheck, SetFlag<&TOptions::NewFiles>, false,
     L" - with %pcheck:, also unlisted and moved files (with %ps, the tree's)."},
    {L"update", suRun, SetFlag<&TOptions::Update>, false,
     L" - with %pout:, keep the lines of unchanged files, hash the rest."},
    {L"status", suCheck, SetFlag<&TOptions::Status>, false,
     L" - with %pcheck: and %pformat:md5sum, no lines on the standard output."},
}};

}  // namespace

std::span<const TSwitch> Switches() { return SwitchTable; }

const TSwitch* SwitchOf(const std::wstring& text) {
  for (const TSwitch& entry : SwitchTable) {
    const bool matches = entry.TakesValue() ? MatchesSwitchName(std::wstring(entry.Name), text)
                                            : platform::SameTextIgnoreCase(entry.Name, text);
    if (matches) return &entry;
  }
  return nullptr;
}

std::wstring SwitchHelpLine(const TSwitch& entry, const std::wstring& prefix) {
  std::wstring line = L"  " + prefix + std::wstring(entry.Name);
  const std::wstring_view help = entry.Help;
  for (std::size_t i = 0; i < help.size(); ++i) {
    if (help.substr(i, 2) == L"%p") {
      line += prefix;
      ++i;
    } else {
      line += help[i];
    }
  }
  return line;
}

}  // namespace hsum
