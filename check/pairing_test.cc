// pairing_test.cc - tests of the verdicts that the pairing gives a list's
// lines: an hsum name field's lines against the files of that field, and an
// md5sum line against the file of its name.
#include "check/pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace hsum {
namespace {

// A digest told by its first byte.
TListDigest DigestOf(int k) {
  TListDigest digest{};
  digest[0] = static_cast<std::uint8_t>(k);
  return digest;
}

// A file hashed to the digest told by k, or, for k = 0, one that could not
// be read.
TFileResult FileOf(int k) {
  TFileResult file;
  file.Path = L"/f/" + std::to_wstring(k);
  if (k == 0) {
    file.Outcome = hoReadFailed;
    file.ErrorCode = platform::eAccessDenied;
  } else {
    file.DigestHex = ListDigestHex(DigestOf(k));
  }
  return file;
}

const char* KindName(TLineVerdictKind kind) {
  switch (kind) {
    case vkOk:
      return "ok";
    case vkFailed:
      return "failed";
    case vkMissing:
      return "missing";
    case vkUnreadable:
      return "unreadable";
    case vkUnverifiable:
      return "unverifiable";
    case vkAmbiguous:
      return "ambiguous";
    case vkRefused:
      return "refused";
  }
  return "?";
}

// Each line of a field gets exactly one verdict, whatever its files: the
// trace names each verdict with the line it is for ("ok@0"), a file that
// answers no line ("unanswered"), and the verdicts of the lines left at the
// end after "|". A "+" marks a verdict whose file must show again.
TEST(FieldPairingTest, EveryLineGetsOneVerdict) {
  struct TLine {
    int Digest;
    std::uint32_t Part;
  };
  const struct {
    const char* Name;
    std::vector<TLine> Lines;
    std::vector<int> Files;  // digests, 0 for a file that could not be read
    bool Unverifiable;
    std::string Trace;
  } cases[] = {
      {"one line, its file", {{1, 0}}, {1}, false, "ok@0 |"},
      {"one line, another digest", {{1, 0}}, {2}, false, "failed@0 |"},
      {"one line, its file unread", {{1, 0}}, {0}, false, "unreadable@0 |"},
      {"a line repeated by a list joined on, its file unread",
       {{1, 0}, {1, 1}},
       {0},
       false,
       "unreadable@0 unverifiable@1 |"},
      {"a line repeated by a list joined on, another digest",
       {{1, 0}, {1, 1}},
       {2},
       false,
       "failed@0 failed@1+ |"},
      {"a cut name of two files, one changed",
       {{1, 0}, {2, 0}},
       {1, 3},
       false,
       "ok@0 unanswered | ambiguous@1"},
      {"a cut name, a file unread", {{1, 0}, {2, 0}}, {0, 1}, false, "ok@0 | ambiguous@1"},
      {"two lines, one file: it may have taken the other's place",
       {{1, 0}, {2, 0}},
       {2},
       false,
       "ok@1 | ambiguous@0"},
      {"two lines of one content, one file: nothing is lost",
       {{1, 0}, {1, 0}},
       {1},
       false,
       "ok@0 | missing@1"},
      {"two files of the same content", {{1, 0}, {1, 0}}, {1, 1}, false, "ok@0 ok@1 |"},
      {"no file", {{1, 0}}, {}, false, "| missing@0"},
      {"no file, a folder that cannot be listed", {{1, 0}}, {}, true, "| unverifiable@0"},
      {"a list joined with itself",
       {{1, 0}, {2, 0}, {1, 1}, {2, 1}},
       {2, 1},
       false,
       "ok@1 ok@0 | ok@2+ ok@3+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TCheckEntry> entries(c.Lines.size());
    std::vector<const TCheckEntry*> lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].LineNumber = static_cast<std::int64_t>(10 + i);
      entries[i].Digest = DigestOf(c.Lines[i].Digest);
      entries[i].Part = c.Lines[i].Part;
      lines.push_back(&entries[i]);
    }
    TFieldPairing field(lines, c.Files.size(), c.Unverifiable, L"/f/name");
    std::vector<int> verdicts(entries.size(), 0);
    std::string trace;
    const auto note = [&](const TLineVerdict& verdict) {
      const auto line = static_cast<std::size_t>(verdict.Entry - entries.data());
      ++verdicts[line];
      trace += std::string(KindName(verdict.Kind)) + "@" + std::to_string(line) +
               (verdict.ShowFile ? "+" : "") + " ";
    };
    for (const int k : c.Files) {
      const TFileResult file = FileOf(k);
      const TFieldPairing::TTaken taken = field.Take(file);
      for (const TLineVerdict& verdict : taken.Verdicts) {
        note(verdict);
        // A sum comes with the file that has it; other verdicts show the file.
        if (verdict.Kind == vkOk || verdict.Kind == vkFailed) {
          EXPECT_EQ(verdict.Sum.DigestHex, file.DigestHex);
        }
        EXPECT_EQ(verdict.Sum.Path, file.Path);
      }
      if (taken.Unanswered) trace += "unanswered ";
    }
    trace += "|";
    for (const TLineVerdict& verdict : field.Rest()) {
      trace += " ";
      note(verdict);
      trace.pop_back();
      if (verdict.Kind != vkOk) {
        EXPECT_EQ(verdict.Sum.Path, L"/f/name");
      }
    }
    EXPECT_EQ(trace, c.Trace);
    EXPECT_EQ(verdicts, std::vector<int>(entries.size(), 1));
  }
}

// An md5sum line's verdict from its file: a file not there is missing; one
// that could not be read is unreadable on its first line, and its later lines
// cannot be verified; a later line of a file that was hashed shows the file
// again.
TEST(FieldPairingTest, Md5sumLineTakesItsVerdictFromItsFile) {
  TCheckEntry entry;
  entry.LineNumber = 4;
  entry.Digest = DigestOf(1);
  TFileResult gone = FileOf(1);
  gone.Outcome = hoOpenFailed;
  gone.ErrorCode = platform::eFileNotFound;
  TFileResult locked = gone;
  locked.ErrorCode = platform::eAccessDenied;
  const struct {
    TFileResult File;
    bool First;
    TLineVerdictKind Kind;
    bool ShowFile;
  } cases[] = {
      {FileOf(1), true, vkOk, false},         {FileOf(1), false, vkOk, true},
      {FileOf(2), true, vkFailed, false},     {FileOf(2), false, vkFailed, true},
      {gone, true, vkMissing, false},         {gone, false, vkMissing, false},
      {locked, true, vkUnreadable, false},    {locked, false, vkUnverifiable, false},
      {FileOf(0), true, vkUnreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.Kind)) + (c.First ? " first" : " later"));
    const TLineVerdict verdict = Md5sumLineVerdict(entry, c.File, c.First);
    EXPECT_EQ(verdict.Kind, c.Kind);
    EXPECT_EQ(verdict.Entry, &entry);
    EXPECT_EQ(verdict.ShowFile, c.ShowFile);
    EXPECT_EQ(verdict.Sum.Path, c.File.Path);
    EXPECT_EQ(verdict.Reason.empty(), c.Kind != vkUnverifiable);
  }
}

}  // namespace
}  // namespace hsum
