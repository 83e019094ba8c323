// switches.h - the one table of hsum's switches: each one's name, whether a
// value follows it, where it applies, what it stores and its --help line.
//
// The options reader (options.h), the usage errors, --help and the switch
// fuzzer all read this table; a new switch is one row of it and one field of
// TOptions.
#ifndef HSUM_CLI_SWITCHES_H_
#define HSUM_CLI_SWITCHES_H_

#include <span>
#include <string>
#include <string_view>

namespace hsum {

struct TOptions;

// Where a switch may stand: in a run (with -update too), in a check
// (-check:), or in both.
enum TSwitchUse { suRun = 1, suCheck = 2, suBoth = suRun | suCheck };

// Stores a switch's value in options. Returns the empty text, or why the
// value cannot be used.
using TApplySwitch = std::wstring (*)(const std::wstring& value, TOptions& options);

struct TSwitch {
  // The name after the prefix; a value switch's ends with its colon.
  std::wstring_view Name;
  TSwitchUse Use;
  TApplySwitch Apply;
  // A value switch that may be given any number of times, each value kept;
  // any other value switch given twice must have the same value.
  bool Repeats;
  // The --help line after the prefix, the name and Value; "%p" stands for
  // the prefix. Empty for the switches that the usage text shows itself.
  std::wstring_view Help;
  // What a value switch's --help line and the usage errors show after its
  // colon for its value, such as "<list>".
  std::wstring_view Value = L"";

  bool TakesValue() const { return Name.ends_with(L':'); }
};

// Every switch, in the order --help shows them.
std::span<const TSwitch> Switches();

// The switch that the text after a switch prefix stands for: a switch's
// whole name, or a value switch's name with its colon and a value, letter
// case ignored. Nothing shorter or longer: a file's name such as
// "-summer.jpg", expanded by the shell, must never pass for "-s". nullptr
// for none.
const TSwitch* SwitchOf(const std::wstring& text);

// The switch that an argument which is none most likely means, as it would
// be written: one whose name it is, written without the colon or with "="
// and any number of prefixes ("-check" is -check:<list>, "--out=x" is
// -out:x); else the one switch whose name is one edit from it; else the one
// switch whose name begins with it ("-c" is -check:<list>). The empty text
// when none is.
std::wstring NearestSwitch(const std::wstring& argument);

// The switch's --help line, with prefix as its prefix.
std::wstring SwitchHelpLine(const TSwitch& entry, const std::wstring& prefix);

}  // namespace hsum

#endif  // HSUM_CLI_SWITCHES_H_
