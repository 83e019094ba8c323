// split_fuzz.cc - fuzzes the Windows command-line splitter with arbitrary wide text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "cli/arguments.h"

namespace {

using hsum::fuzz::DescribeText;
using hsum::fuzz::Expect;

std::string DescribeArguments(const hsum::TArguments& arguments) {
  std::string out;
  for (const auto& argument : arguments) out += DescribeText(argument) + " ";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring commandLine = hsum::fuzz::WideText(data, size);
  const hsum::TArguments arguments = hsum::SplitCommandLine(commandLine);
  const std::string detail =
      "line " + DescribeText(commandLine) + "\nsplit " + DescribeArguments(arguments);

  // Every argument uses up at least one character of its own.
  Expect(arguments.size() <= commandLine.size(), "no more arguments than characters", detail);
  std::size_t characters = 0;
  for (const auto& argument : arguments) {
    Expect(!argument.empty(), "no argument is empty", detail);
    Expect(argument.find(L'"') == std::wstring::npos, "no argument holds a quotation mark", detail);
    characters += argument.size();
  }
  Expect(characters <= commandLine.size(), "arguments hold no more characters than the line",
         detail);

  // Quoting every argument must give the same list back: this is how a caller
  // that passes hsum's own arguments on would build its command line.
  std::wstring quoted = L"hsum";
  for (const auto& argument : arguments) quoted += L" \"" + argument + L"\"";
  const hsum::TArguments again = hsum::SplitCommandLine(quoted);
  Expect(again == arguments, "quoted arguments split back into themselves",
         detail + "\nagain " + DescribeArguments(again));
  return 0;
}
