// switches.cc - the table of switches and what each one stores.
#include "cli/switches.h"

#include <array>
#include <optional>
#include <utility>

#include "cli/arguments.h"
#include "cli/options.h"
#include "platform/platform.h"

namespace hsum {
namespace {

// The setters below return an empty text once the value is stored, or else the reason it cannot be
// used. ReadOptions puts that reason in parentheses after the argument, so it is a fragment, not a
// sentence.
const std::wstring NeedsName = L"a file name must follow the colon";

// The number of -j:<n>, nullopt when it is not a number from 1 to
// MostWorkers.
std::optional<int> WorkerCountValue(const std::wstring& text) {
  // Two digits are enough for MostWorkers, and stopping here keeps the sum below from overflowing:
  // 4294967360 is refused, not wrapped to 64. A limit above 99 needs a longer text here.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int count = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    count = count * 10 + (c - L'0');
  }
  // Catches what two digits still allow: 0, and 65 to 99.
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
  // The value is ignored because SwitchOf matches such a switch only by its whole text, which
  // leaves nothing after the name.
  options.*Flag = true;
  return L"";
}

// A value switch that names a file, which it must.
template <auto TOptions::*Field>
std::wstring SetFileName(const std::wstring& value, TOptions& options) {
  if (value.empty()) return NeedsName;
  // The field may be a plain string (OutputList) or an optional one (NamesFile), hence the auto
  // parameter. An empty OutputList means no list, so an empty name must not get this far.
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
  // Set for -format:hsum too, which leaves Format at its default and could not be told from no
  // switch otherwise.
  options.FormatGiven = true;
  return L"";
}

std::wstring SetCheckList(const std::wstring& value, TOptions& options) {
  if (value.empty()) return L"the list's name must follow the colon";
  // Once this holds a value, ReadOptions applies the rules of a check instead of those of a run.
  options.CheckList = value;
  return L"";
}

std::wstring SetRoot(const std::wstring& value, TOptions& options) {
  // An empty -root: moves nothing.
  if (!value.empty()) options.Root = value;
  return L"";
}

// Masks are appended in order, duplicates included. The table marks this switch as repeating, so
// ReadOptions does not compare a second mask with the first.
std::wstring AddExclude(const std::wstring& value, TOptions& options) {
  if (value.empty()) return L"a mask must follow the colon";
  options.Excludes.push_back(value);
  return L"";
}

// A name that ends in a colon takes a value. SwitchesThatDoNotApply looks switches up by these
// exact names, so a renamed entry must be renamed there too. An empty help text keeps an entry out
// of MoreSwitchLines, and %p in a help text stands for the prefix.
const std::array<TSwitch, 14> SwitchTable = {{
    {L"s", suBoth, SetFlag<&TOptions::Recursive>, false, L""},
    {L"out:", suRun, SetFileName<&TOptions::OutputList>, false, L"", L"<filename>"},
    {L"all", suBoth, SetFlag<&TOptions::AllFolders>, false,
     L" - with %ps, also folders whose names begin with a full stop."},
    {L"x:", suBoth, AddExclude, true,
     L" - leave out the files and folders it matches (with a /, by path).", L"<mask>"},
    {L"j:", suBoth, SetWorkers, false, L" - hash with n worker threads, 1 to 64.", L"<n>"},
    {L"format:", suBoth, SetFormat, false, L" - sum lines as md5sum (or md5sum --tag) prints them.",
     L"md5sum|bsd|hsum"},
    {L"files:", suRun, SetFileName<&TOptions::NamesFile>, false,
     L" - take the targets from the file (- the standard input).", L"<file>"},
    {L"check:", suCheck, SetCheckList, false,
     L" - verify the sums of a list (- the standard input).", L"<list>"},
    {L"q", suCheck, SetFlag<&TOptions::Quiet>, false,
     L" - with %pcheck:, files that are OK leave no lines."},
    {L"missingok", suCheck, SetFlag<&TOptions::MissingOk>, false,
     L" - with %pcheck:, a missing listed file does not fail the check."},
    {L"root:", suCheck, SetRoot, false,
     L" - with %pcheck:, the folder that the list's names start from.", L"<folder>"},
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
    // A switch without a value must match to the end, so -summer.jpg is not taken for -s.
    const bool matches = entry.TakesValue() ? MatchesSwitchName(std::wstring(entry.Name), text)
                                            : platform::SameTextIgnoreCase(entry.Name, text);
    if (matches) return &entry;
  }
  return nullptr;
}

namespace {

// True when a becomes b by one character put in, taken out or changed,
// letter case ignored.
bool OneEditApart(std::wstring_view a, std::wstring_view b) {
  // With the shorter text in a, a character put in and one taken out become the same case.
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  const auto same = [](wchar_t x, wchar_t y) {
    return platform::SameTextIgnoreCase({&x, 1}, {&y, 1});
  };
  std::size_t start = 0;
  while (start < a.size() && same(a[start], b[start])) ++start;
  // At the first difference, equal lengths mean a changed character, skipped in both texts;
  // otherwise only b's extra one is skipped. For chek and check, start is 3, and the k of a is
  // then compared with the last k of b.
  const std::size_t skipA = a.size() == b.size() ? 1 : 0;
  // All of a matched: either b has one more character at its end, which is the edit, or the texts
  // are equal, which is none.
  if (start == a.size()) return a.size() != b.size();
  for (std::size_t i = start + skipA, j = start + 1; i < a.size(); ++i, ++j) {
    if (!same(a[i], b[j])) return false;
  }
  return true;
}

// The switch as it would be written with value, or with its value's
// placeholder when none was given.
std::wstring WrittenSwitch(const TSwitch& entry, wchar_t prefix,
                           const std::optional<std::wstring>& value) {
  std::wstring written = prefix + std::wstring(entry.Name);
  // A value given to a switch that takes none is dropped: -missingOK:x suggests -missingok.
  if (entry.TakesValue()) written += value ? *value : std::wstring(entry.Value);
  return written;
}

}  // namespace

std::wstring NearestSwitch(const std::wstring& argument) {
  if (argument.empty()) return L"";
  const wchar_t prefix = argument.front();
  // "--out=x" and "-out=x" are -out:x written as other programs take it.
  std::wstring text = argument.substr(argument.find_first_not_of(prefix) == std::wstring::npos
                                          ? argument.size()
                                          : argument.find_first_not_of(prefix));
  std::optional<std::wstring> value;
  // Only the first separator cuts, so later ones stay in the value: --out=s.txt gives out and
  // s.txt.
  if (const std::size_t cut = text.find_first_of(L":="); cut != std::wstring::npos) {
    value = text.substr(cut + 1);
    text.erase(cut);
  }
  if (text.empty()) return L"";
  const auto nameOf = [](const TSwitch& entry) {
    std::wstring_view name = entry.Name;
    if (entry.TakesValue()) name.remove_suffix(1);
    return name;
  };
  for (const TSwitch& entry : SwitchTable) {
    // Whole names go first because the one-letter switches are one edit from each other: --s would
    // otherwise be near -x, -j and -q and get no suggestion.
    if (platform::SameTextIgnoreCase(nameOf(entry), text))
      return WrittenSwitch(entry, prefix, value);
  }
  // A name one edit from one switch's, else the start of one switch's name
  // alone (md5sum's -c for -check:).
  const TSwitch* nearest = nullptr;
  for (const bool byEdit : {true, false}) {
    int found = 0;
    for (const TSwitch& entry : SwitchTable) {
      const std::wstring_view name = nameOf(entry);
      const bool near = byEdit
                            ? OneEditApart(text, name)
                            : text.size() < name.size() &&
                                  platform::SameTextIgnoreCase(name.substr(0, text.size()), text);
      if (near) {
        nearest = &entry;
        ++found;
      }
    }
    // Only a single candidate is suggested. -c is one edit from four one-letter names, so the
    // first pass settles nothing; the second finds check alone. -f starts both format and files,
    // so it gets no guess.
    if (found == 1) return WrittenSwitch(*nearest, prefix, value);
  }
  return L"";
}

std::wstring SwitchHelpLine(const TSwitch& entry, const std::wstring& prefix) {
  std::wstring line = L"  " + prefix + std::wstring(entry.Name) + std::wstring(entry.Value);
  const std::wstring_view help = entry.Help;
  for (std::size_t i = 0; i < help.size(); ++i) {
    // At the end of the text substr returns just what is left, so a final % is copied as it is.
    // The extra step skips the p.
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
