// switch_fuzz.cc - fuzzes the reading of the command line with arbitrary
// argument lists: the parser the program runs.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/options.h"
#include "fuzz/fuzz_input.h"
#include "platform/platform.h"

namespace {

using hsum::TArguments;
using hsum::TOptions;
using hsum::fuzz::DescribeText;
using hsum::fuzz::Expect;

// The text with the letter case of every ASCII letter turned over.
std::wstring FlipAsciiCase(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') {
      c = static_cast<wchar_t>(c - L'a' + L'A');
    } else if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return text;
}

bool SameIgnoringCase(const std::optional<std::wstring>& a, const std::optional<std::wstring>& b) {
  return a.has_value() == b.has_value() && (!a || hsum::platform::SameTextIgnoreCase(*a, *b));
}

// What a switch sets, its values' letter case aside.
bool SameSwitches(const TOptions& a, const TOptions& b) {
  return a.Query == b.Query && a.Recursive == b.Recursive && a.AllFolders == b.AllFolders &&
         hsum::platform::SameTextIgnoreCase(a.OutputList, b.OutputList) &&
         SameIgnoringCase(a.CheckList, b.CheckList) && SameIgnoringCase(a.NamesFile, b.NamesFile) &&
         SameIgnoringCase(a.Root, b.Root) && a.Quiet == b.Quiet && a.MissingOk == b.MissingOk &&
         a.Status == b.Status && a.Workers == b.Workers && a.Format == b.Format;
}

std::string Describe(const TArguments& arguments) {
  std::string text = "arguments";
  for (const auto& argument : arguments) text += " " + DescribeText(argument);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Letter case beyond ASCII only folds under a UTF-8 character type, as it
  // does for a user of hsum.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every line is one argument.
  const std::wstring text = hsum::fuzz::WideText(data, size);
  TArguments arguments;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(L'\n', start);
    arguments.push_back(
        text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::string detail = Describe(arguments);

  TOptions options;
  const std::wstring error = hsum::ReadOptions(arguments, options);
  detail += "\nerror " + DescribeText(error);
  if (error.empty() && options.Query == hsum::qNone) {
    Expect(!options.Targets.empty() || options.NamesFile || options.CheckList,
           "an accepted run has something to do", detail);
    Expect(options.Workers >= 0 && options.Workers <= hsum::MostWorkers,
           "the workers stay within their bounds", detail);
    Expect(!(options.CheckList && !options.Targets.empty()), "a check takes no targets", detail);
  }

  // Switches are known by their names whatever the letter case: turning it
  // over in every switch argument changes no decision. The queries keep the
  // GNU tools' spelling (--help, -h), so they keep theirs.
  TArguments flipped;
  bool ended = false;
  for (const auto& argument : arguments) {
    const auto isQuery = [](const std::wstring& text) {
      TOptions alone;
      hsum::ReadOptions({text}, alone);
      return alone.Query != hsum::qNone;
    };
    const bool isSwitch = !ended && hsum::IsSwitchArgument(argument) && argument != L"-" &&
                          !isQuery(argument) && !isQuery(FlipAsciiCase(argument));
    ended = ended || argument == L"--";
    flipped.push_back(isSwitch ? FlipAsciiCase(argument) : argument);
  }
  TOptions flippedOptions;
  const std::wstring flippedError = hsum::ReadOptions(flipped, flippedOptions);
  Expect(error.empty() == flippedError.empty(), "letter case decides no error", detail);
  if (error.empty()) {
    Expect(SameSwitches(options, flippedOptions), "letter case decides no switch", detail);
    Expect(options.Targets == flippedOptions.Targets, "letter case changes no target", detail);
  }

  // After "--" every argument is a target, in order, as given.
  if (!arguments.empty()) {
    TArguments afterEnd = {L"--"};
    afterEnd.insert(afterEnd.end(), arguments.begin(), arguments.end());
    TOptions endedOptions;
    Expect(hsum::ReadOptions(afterEnd, endedOptions).empty(), "names after -- are accepted",
           detail);
    Expect(endedOptions.Targets == arguments, "names after -- are the targets", detail);
  }

  // A path argument appended to an accepted run is its last target.
  if (error.empty() && options.Query == hsum::qNone && !options.CheckList) {
    TArguments appended = arguments;
    appended.push_back(L"p");
    TOptions appendedOptions;
    Expect(hsum::ReadOptions(appended, appendedOptions).empty(),
           "a path argument adds to an accepted run", detail);
    Expect(!appendedOptions.Targets.empty() && appendedOptions.Targets.back() == L"p",
           "the path argument is the last target", detail);
  }
  return 0;
}
