// cmdline_test.cc - command-line splitting, switch lookup and the first target.
#include "targets/cmdline.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace hsum {
namespace {

namespace fs = std::filesystem;

// Each case hands the splitter a whole text, program name included, and compares the list that
// comes back. The text is passed in and not read from the process, so the quoting rules are
// checked on every platform.
TEST(SplitCommandLineTest, WindowsQuotingRules) {
  struct TCase {
    std::wstring Text;
    TArguments Arguments;
  } cases[] = {
      // A quoted run keeps its blanks and may sit anywhere in an argument; the
      // marks themselves never end up in it.
      {L"hsum.exe \"my dir\" /s", {L"my dir", L"/s"}},
      {L"hsum.exe ab\"c d\"e", {L"abc de"}},
      {L"hsum.exe \" \"", {L" "}},
      {L"hsum.exe \"a\tb\x01\"", {L"a\tb\x01"}},
      {L"hsum.exe a\"\"b", {L"ab"}},
      {L"\"C:\\Program Files\\hsum.exe\" -s x", {L"-s", L"x"}},
      // A stray mark opens a run that the end of the text closes.
      {L"hsum.exe \"a b", {L"a b"}},
      {L"hsum.exe x a\"b c", {L"x", L"ab c"}},
      {L"hsum.exe a\" b\" c\"", {L"a b", L"c"}},
      // A backslash is an ordinary character, also before a quotation mark.
      {L"hsum.exe \"C:\\my dir\\\" /s", {L"C:\\my dir\\", L"/s"}},
      {L"hsum.exe a\\\"b c\"", {L"a\\b c"}},
      {L"hsum.exe a\\\\\"b\" \\\\server\\share", {L"a\\\\b", L"\\\\server\\share"}},
      // Every character at or below U+0020 separates arguments; U+007F does not.
      {L"hsum.exe\ta\t\tb", {L"a", L"b"}},
      {L"hsum.exe a\001b\040", {L"a", L"b"}},
      {L"hsum.exe a\r\nb\037c\177d", {L"a", L"b", L"c\177d"}},
      {L"hsum.exe a   ", {L"a"}},
      {L"  hsum.exe   a  b  ", {L"a", L"b"}},
      // A pair of quotation marks between arguments is passed over; one that
      // ends the text, or a lone mark there, gives the empty argument that
      // ends the list.
      {L"hsum.exe \"\" a", {L"a"}},
      {L"hsum.exe a \"\" b", {L"a", L"b"}},
      {L"hsum.exe a \"\"\"\" \"\" b", {L"a", L"b"}},
      {L"hsum.exe a \"\"", {L"a"}},
      {L"hsum.exe a \"", {L"a"}},
      {L"hsum.exe a \"\"\"", {L"a"}},
      {L"hsum.exe", {}},
      {L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Text), c.Arguments) << c.Text;
}

// Names match as prefixes with letter case ignored, so "s" also finds "-sub" and leaves the value
// "ub". "out:" takes four characters off "out:/x.txt", which leaves "/x.txt".
TEST(SwitchTest, LookupByNamePrefix) {
  struct TCase {
    TArguments Arguments;
    std::wstring Name;
    bool Found;
    std::wstring Text;   // FindSwitch's text after the prefix
    std::wstring Value;  // SwitchValue's text after the name
  } cases[] = {
      {{L"-S"}, L"s", true, L"S", L""},
      {{L"-s"}, L"s", true, L"s", L""},
      {{L"-sub"}, L"s", true, L"sub", L"ub"},
      {{L"s"}, L"s", false, L"", L""},
      {{L"--s"}, L"s", false, L"", L""},
      {{L"-out:/x.txt"}, L"out:", true, L"out:/x.txt", L"/x.txt"},
      {{L"-OUT:X.txt"}, L"out:", true, L"OUT:X.txt", L"X.txt"},
      {{L"-out:"}, L"out:", true, L"out:", L""},
      {{L"-out"}, L"out:", false, L"", L""},
      {{L"-out:a.txt", L"-out:b.txt"}, L"out:", true, L"out:a.txt", L"a.txt"},
      {{L"path", L"", L"-x", L"-s"}, L"s", true, L"s", L""},
      {{L"-"}, L"", true, L"", L""},
      {{}, L"", false, L"", L""},
      // "/" starts a switch only where it cannot start a path.
      {{L"/s"}, L"s", platform::IsWindows, platform::IsWindows ? L"s" : L"", L""},
  };
  for (const auto& c : cases) {
    // One case has no arguments, and indexing an empty vector is undefined, so it gets a label of
    // its own.
    const std::wstring label = c.Arguments.empty() ? L"(none)" : c.Arguments[0];
    const TSwitchLookup found = FindSwitch(c.Arguments, c.Name);
    EXPECT_EQ(found.Found, c.Found) << label;
    EXPECT_EQ(found.Text, c.Text) << label;
    EXPECT_EQ(HasSwitch(c.Arguments, c.Name), c.Found) << label;
    // An empty Text does not tell a missing switch from one without a value: "-out:" and "-out"
    // both give "" for the name "out:", and only Found differs.
    const TSwitchLookup value = SwitchValue(c.Arguments, c.Name);
    EXPECT_EQ(value.Found, c.Found) << label;
    EXPECT_EQ(value.Text, c.Value) << label;
  }
}

TEST(SwitchTest, OnlyTheFirstCharacterMakesASwitch) {
  EXPECT_TRUE(IsSwitchArgument(L"-"));
  EXPECT_TRUE(IsSwitchArgument(L"-x-"));
  EXPECT_FALSE(IsSwitchArgument(L"x-"));
  EXPECT_FALSE(IsSwitchArgument(L""));
  EXPECT_FALSE(IsSwitchArgument(L" -x"));
  EXPECT_TRUE(MatchesSwitchName(L"", L""));
  EXPECT_TRUE(MatchesSwitchName(L"Ab", L"aBc"));
  // A text shorter than the name cannot match, even when it agrees with the name as far as it
  // goes.
  EXPECT_FALSE(MatchesSwitchName(L"abc", L"ab"));
}

TEST(ProgramArgumentsTest, EveryShellArgumentCountsEmptyOnesToo) {
  // Where the system hands over one text, the arguments come from splitting it, which cannot yield
  // the empty argument expected below.
  if (platform::CommandLineText()) GTEST_SKIP() << "this system hands over one command line";
  std::vector<std::string> texts = {"hsum", "-out:x.md5", "a", "", "b"};
  std::vector<char*> argv;
  // The pointers lead into the strings of texts, so texts must not grow or change from here until
  // the arguments are replaced.
  for (auto& text : texts) argv.push_back(text.data());
  platform::StartProcess(static_cast<int>(argv.size()), argv.data());

  EXPECT_EQ(ProgramArguments(), (TArguments{L"-out:x.md5", L"a", L"", L"b"}));
  // The overloads without a list look at the program's own arguments, here the ones just passed to
  // StartProcess.
  EXPECT_EQ(SwitchValue(L"out:").Text, L"x.md5");
  EXPECT_TRUE(HasSwitch(L"o"));
  // "b" is among the arguments but has no switch prefix, so it is a path argument and no switch
  // lookup finds it.
  EXPECT_FALSE(FindSwitch(L"b").Found);

  // The arguments belong to the whole process. A program name alone takes their place, so that
  // later tests do not find this test's "-out:" switch.
  char program[] = "hsum";
  char* restored[] = {program};
  platform::StartProcess(1, restored);
}

// Each file or folder goes ahead of the ones added before it, so they end up in reverse order
// while switches keep theirs: s1; f1 s1; d1 f1 s1; d1 f1 s1 s2.
TEST(CommandLineTest, FilesAndFoldersGoInFrontSwitchesAtTheEnd) {
  TCommandLine commandLine({});
  commandLine.AddCommand(ckSwitch, L"s1");
  commandLine.AddCommand(ckFile, L"f1");
  commandLine.AddCommand(ckFolder, L"d1");
  commandLine.AddCommand(ckSwitch, L"s2");
  std::vector<std::wstring> texts;
  for (const auto& command : commandLine.Commands()) texts.push_back(command.ItemText);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"d1", L"f1", L"s1", L"s2"}));

  // The start index counts items of every kind. f1 sits at 1, so a search from 2 misses it; a
  // negative start searches from the front, and one past the end finds nothing.
  struct TCase {
    TCommandKind Kind;
    int Start;
    bool Found;
    std::wstring Text;
  } cases[] = {
      {ckFile, 0, true, L"f1"},    {ckFile, 1, true, L"f1"},  {ckFile, 2, false, L""},
      {ckSwitch, 3, true, L"s2"},  {ckSwitch, 4, false, L""}, {ckFolder, 100, false, L""},
      {ckFolder, -1, true, L"d1"},
  };
  for (const auto& c : cases) {
    const TSwitchLookup found = commandLine.FindCommand(c.Kind, c.Start);
    EXPECT_EQ(found.Found, c.Found) << c.Kind << " from " << c.Start;
    EXPECT_EQ(found.Text, c.Text) << c.Kind << " from " << c.Start;
  }
}

TEST(CommandLineTest, SwitchTableConsumesNamesFromTheFront) {
  // Neither callback is set, so Parse also has to cope with an empty OnParsed: calling an empty
  // std::function throws.
  TCommandLine commandLine({L"-ab", L"-BA", L"-c"});
  // The table must be filled before Parse, which classifies only once. The order of its rows is
  // the order in which names are tried.
  commandLine.Switches = {{1, L"a", {1, 2}}, {2, L"b", {3}}};
  commandLine.Parse();
  const auto& items = commandLine.Commands();
  // Two items come from "-ab" and one from "-BA"; "-c" matches no row and adds none. The assertion
  // ends the test before the indexing below can run past the end.
  ASSERT_EQ(items.size(), 3u);
  // "-ab": a matches and leaves "b", which b then matches.
  EXPECT_EQ(items[0].SwitchId, 1);
  EXPECT_EQ(items[0].ItemText, L"b");
  EXPECT_EQ(items[0].SwitchData[1], 2);
  EXPECT_EQ(items[1].SwitchId, 2);
  EXPECT_EQ(items[1].ItemText, L"");
  EXPECT_EQ(items[1].SwitchData[0], 3);
  // "-BA": a is tried first and does not match, so only b is found.
  EXPECT_EQ(items[2].SwitchId, 2);
  // The rows are not gone through again after a match: the "A" that b leaves stays as text,
  // although a would match it now.
  EXPECT_EQ(items[2].ItemText, L"A");
  for (const auto& item : items) EXPECT_EQ(item.ItemKind, ckSwitch);
}

// Gives each test a fresh folder holding Dir and File.txt, whose mixed-case names show whether a
// path comes back in its stored case.
class CommandLineTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (platform::IsWindows) GTEST_SKIP() << "the fixtures use POSIX paths";
    std::random_device random;
    const std::string root = testing::TempDir() + "hsum_cmd_" + std::to_string(random());
    // create_directories returns false when the folder is already there, so a root left by another
    // run fails here instead of being reused.
    ASSERT_TRUE(fs::create_directories(root + "/Dir"));
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // any test looks at it.
    std::ofstream(root + "/File.txt") << "x";
    // The temp folder's path is ASCII, so its bytes widen one to one.
    Root = std::wstring(root.begin(), root.end());
    RootBytes = root;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // TearDown.
    fs::remove_all(RootBytes, ignored);
  }

  // Parses the arguments, recording every callback.
  TCommandLine& Parse(TArguments arguments) {
    // Replacing Model destroys the previous command line, so a reference from an earlier call must
    // not be used after this. Unknown and ParsedCalls keep adding up until the test resets them.
    Model = std::make_unique<TCommandLine>(std::move(arguments));
    // Both callbacks have to be in place before Parse runs, since a later call would not classify
    // the arguments again.
    Model->OnUnknownArgument = [this](const std::wstring& argument) {
      Unknown.push_back(argument);
    };
    Model->OnParsed = [this](TCommandLine& sender) {
      EXPECT_EQ(&sender, Model.get());
      ++ParsedCalls;
    };
    Model->Parse();
    return *Model;
  }

  std::string RootBytes;
  std::wstring Root;
  std::unique_ptr<TCommandLine> Model;
  std::vector<std::wstring> Unknown;
  int ParsedCalls = 0;
};

// Path arguments are tried in order until one exists. In {dir, "nonexistent.txt", file} the folder
// ends the search, so the missing name is not even reported as unknown. A mask such as "*.txt" is
// not expanded and counts as unknown.
TEST_F(CommandLineTargetTest, FirstExistingPathIsTheOnlyTarget) {
  const std::wstring dir = Root + L"/Dir";
  const std::wstring file = Root + L"/File.txt";
  struct TCase {
    TArguments Arguments;
    std::wstring Folder, File;  // empty when there is none
    std::vector<std::wstring> Unknown;
  } cases[] = {
      {{L"nonexistent.txt", dir}, dir, L"", {L"nonexistent.txt"}},
      {{dir, L"nonexistent.txt", file}, dir, L"", {}},
      {{file, dir}, L"", file, {}},
      {{L"-s", file, L"-x"}, L"", file, {}},
      {{L"-x", L"-", dir + L"/"}, dir + L"/", L"", {}},
      {{Root + L"/*.txt"}, L"", L"", {Root + L"/*.txt"}},
      {{Root + L"/Dir/../File.txt"}, L"", file, {}},
  };
  for (const auto& c : cases) {
    Unknown.clear();
    ParsedCalls = 0;
    const TCommandLine& model = Parse(c.Arguments);
    const TSwitchLookup folder = model.FindCommand(ckFolder, 0);
    const TSwitchLookup found = model.FindCommand(ckFile, 0);
    EXPECT_EQ(folder.Found, !c.Folder.empty()) << c.Arguments[0];
    EXPECT_EQ(folder.Text, c.Folder) << c.Arguments[0];
    EXPECT_EQ(found.Found, !c.File.empty()) << c.Arguments[0];
    EXPECT_EQ(found.Text, c.File) << c.Arguments[0];
    // The switch table is empty here, so "-s" and "-x" add no items and the target is the only one
    // there can be.
    EXPECT_EQ(model.Commands().size(), c.Folder.empty() && c.File.empty() ? 0u : 1u);
    EXPECT_EQ(ParsedCalls, model.Commands().empty() ? 0 : 1) << c.Arguments[0];
    EXPECT_EQ(Unknown, c.Unknown) << c.Arguments[0];
  }
}

TEST_F(CommandLineTargetTest, RelativeArgumentsComeBackAbsolute) {
  // The current folder belongs to the whole process, so it is put back before TearDown removes the
  // folder the test has moved into.
  const fs::path previous = fs::current_path();
  fs::current_path(RootBytes);
  EXPECT_EQ(Parse({L"Dir"}).FindCommand(ckFolder, 0).Text, Root + L"/Dir");
  // "." drops out and ".." takes Dir away again, which leaves File.txt directly below Root.
  EXPECT_EQ(Parse({L"./Dir/../File.txt"}).FindCommand(ckFile, 0).Text, Root + L"/File.txt");
  EXPECT_EQ(Parse({L"."}).FindCommand(ckFolder, 0).Text, Root);
  fs::current_path(previous);
}

TEST_F(CommandLineTargetTest, ParsesOnlyOnce) {
  TCommandLine& model = Parse({Root});
  // The fixture's Parse has already classified the arguments. Were this call to do so again, Root
  // would be added twice and OnParsed called twice.
  model.Parse();
  EXPECT_TRUE(model.Parsed);
  EXPECT_EQ(model.Commands().size(), 1u);
  EXPECT_EQ(ParsedCalls, 1);
}

// A link to a folder counts as a folder. A link that leads nowhere still has an entry in its
// folder, so FileExists accepts it, while FolderExists needs attributes that say folder.
TEST_F(CommandLineTargetTest, ExistenceByKind) {
  fs::create_directory_symlink(RootBytes + "/Dir", RootBytes + "/DirLink");
  fs::create_symlink(RootBytes + "/nowhere", RootBytes + "/Dangling");
  struct TCase {
    std::wstring Path;
    bool File, Folder;
  } cases[] = {
      {Root + L"/File.txt", true, false},    {Root + L"/Dir", false, true},
      {Root + L"/Dir/", false, true},        {Root + L"/DirLink", false, true},
      {Root + L"/Dangling", true, false},    {Root + L"/missing", false, false},
      {Root + L"/File.txt/x", false, false}, {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.Path), c.File) << c.Path;
    EXPECT_EQ(FolderExists(c.Path), c.Folder) << c.Path;
  }
}

}  // namespace
}  // namespace hsum
