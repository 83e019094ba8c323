// switch_fuzz.cc - fuzzes the switch lookup with arbitrary argument lists and switch names.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "targets/cmdline.h"

namespace {

using hsum::TArguments;
using hsum::TSwitchLookup;
using hsum::fuzz::DescribeText;
using hsum::fuzz::Expect;

bool SameLookup(const TSwitchLookup& a, const TSwitchLookup& b) {
  return a.Found == b.Found && a.Text == b.Text;
}

// The argument as a path argument: no switch prefix is a letter.
std::wstring AsPath(const std::wstring& argument) { return L"p" + argument; }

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

// Properties of one lookup that hold whatever the arguments are, checked by
// looking up changed argument lists rather than by working the answer out.
void CheckFindSwitch(const TArguments& arguments, const std::wstring& name,
                     const TSwitchLookup& found, const std::string& detail) {
  const std::wstring prefix(1, hsum::platform::SwitchPrefixes[0]);
  Expect(found.Found || found.Text.empty(), "a switch not found has no text", detail);
  if (found.Found) {
    Expect(hsum::MatchesSwitchName(name, found.Text), "the found text begins with the name",
           detail);
    // The text is a switch argument without its prefix; before the first such
    // argument nothing is found, and with it the same switch is found.
    std::size_t index = 0;
    while (index < arguments.size() &&
           !(hsum::IsSwitchArgument(arguments[index]) && arguments[index].substr(1) == found.Text))
      ++index;
    Expect(index < arguments.size(), "the found text is a switch argument after its prefix",
           detail);
    const TArguments before(arguments.begin(), arguments.begin() + index);
    Expect(!hsum::FindSwitch(before, name).Found, "no argument before the found one matches",
           detail);
    const TArguments through(arguments.begin(), arguments.begin() + index + 1);
    Expect(SameLookup(hsum::FindSwitch(through, name), found),
           "arguments after the found one play no part", detail);
    TArguments appended = arguments;
    appended.push_back(prefix + name);
    Expect(SameLookup(hsum::FindSwitch(appended, name), found),
           "a switch appended after a found one is not the one found", detail);
  }

  // A switch of the name itself put in front is found, with its own text.
  TArguments prepended = arguments;
  prepended.insert(prepended.begin(), prefix + name + L"X");
  const TSwitchLookup first = hsum::FindSwitch(prepended, name);
  Expect(first.Found && first.Text == name + L"X", "a switch put in front is the one found",
         detail);

  // Path arguments are never switches, and inserting them anywhere changes
  // nothing.
  TArguments paths;
  for (const auto& argument : arguments) paths.push_back(AsPath(argument));
  Expect(!hsum::FindSwitch(paths, name).Found, "path arguments alone give no switch", detail);
  for (const std::size_t at : {std::size_t{0}, arguments.size() / 2, arguments.size()}) {
    TArguments inserted = arguments;
    inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(at), AsPath(prefix + name));
    Expect(SameLookup(hsum::FindSwitch(inserted, name), found),
           "a path argument inserted anywhere changes nothing", detail);
  }

  // ASCII letters fold into each other under C.UTF-8, so turning their case
  // over finds the same argument, with its letters turned over.
  TArguments flipped;
  for (const auto& argument : arguments) flipped.push_back(FlipAsciiCase(argument));
  const TSwitchLookup flippedFound = hsum::FindSwitch(flipped, name);
  Expect(flippedFound.Found == found.Found && flippedFound.Text == FlipAsciiCase(found.Text),
         "the letter case of the arguments does not matter", detail);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Letter case beyond ASCII only folds under a UTF-8 character type, as it
  // does for a user of hsum.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line is the switch name, every further line one argument.
  const std::wstring text = hsum::fuzz::WideText(data, size);
  std::wstring name;
  TArguments arguments;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = text.find(L'\n', start);
    std::wstring line =
        text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (first)
      name = std::move(line);
    else
      arguments.push_back(std::move(line));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::string detail = "name " + DescribeText(name) + "\narguments";
  for (const auto& argument : arguments) detail += " " + DescribeText(argument);

  const TSwitchLookup found = hsum::FindSwitch(arguments, name);
  detail += "\nfound " + std::to_string(found.Found) + " " + DescribeText(found.Text);
  CheckFindSwitch(arguments, name, found, detail);
  Expect(hsum::HasSwitch(arguments, name) == found.Found, "HasSwitch agrees with FindSwitch",
         detail);

  const TSwitchLookup value = hsum::SwitchValue(arguments, name);
  detail += "\nvalue " + std::to_string(value.Found) + " " + DescribeText(value.Text);
  Expect(value.Found == found.Found, "SwitchValue finds what FindSwitch finds", detail);
  Expect(value.Found || value.Text.empty(), "a value not found is empty", detail);
  Expect(found.Text.ends_with(value.Text), "the value is a suffix of the switch text", detail);
  if (value.Found)
    Expect(value.Text.size() + name.size() == found.Text.size(),
           "the value is the switch text after the name", detail);

  // Several switches may run together in one argument; each item the model
  // makes of them must still be the tail of one switch argument. Path
  // arguments are left out, so that nothing is looked up on the disk.
  TArguments switches;
  for (const auto& argument : arguments) {
    if (hsum::IsSwitchArgument(argument)) switches.push_back(argument);
  }
  hsum::TCommandLine commandLine(switches);
  commandLine.Switches = {{1, name, {}}, {2, L"s", {}}, {3, L"out:", {}}};
  commandLine.Parse();
  for (const auto& command : commandLine.Commands()) {
    Expect(command.ItemKind == hsum::ckSwitch, "switch arguments make switch items only", detail);
    bool isTail = false;
    for (const auto& argument : switches) isTail = isTail || argument.ends_with(command.ItemText);
    Expect(isTail, "a switch item is the tail of a switch argument", detail);
  }
  return 0;
}
