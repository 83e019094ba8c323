// switch_fuzz.cc - fuzzes the reading of the command line with arbitrary
// argument lists: the parser the program runs.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/switches.h"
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

// The argument with the letter case of the switch's name turned over, its
// value as it was: the table says where the name ends.
std::wstring FlipNameCase(const std::wstring& argument) {
  const hsum::TSwitch* entry = hsum::SwitchOf(argument.substr(1));
  if (entry == nullptr) return FlipAsciiCase(argument);
  const std::size_t nameEnd = 1 + entry->Name.size();
  return argument.substr(0, 1) + FlipAsciiCase(argument.substr(1, nameEnd - 1)) +
         argument.substr(nameEnd);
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
  // over in every switch's name changes no decision, and no field of the
  // options. The queries keep the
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
    flipped.push_back(isSwitch ? FlipNameCase(argument) : argument);
  }
  TOptions flippedOptions;
  const std::wstring flippedError = hsum::ReadOptions(flipped, flippedOptions);
  Expect(error.empty() == flippedError.empty(), "letter case decides no error", detail);
  if (error.empty()) {
    Expect(options == flippedOptions, "letter case decides no switch and no target", detail);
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
