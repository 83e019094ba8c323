// checklist_fuzz.cc - fuzzes the sum-list reader with arbitrary list bytes and chunk sizes.
//
// Input: one byte for the chunk size, a 16-bit stretch, then the list. The
// stretch repeats the list's first byte that many times more, so that short
// inputs reach over-long lines and the end of the NUL scan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lists/checklist.h"
#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "streams/memstream.h"

namespace {

using hsum::fuzz::Expect;

hsum::TCheckList Parse(const std::string& bytes, std::int32_t chunkBytes) {
  hsum::TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return hsum::ReadCheckList(stream, chunkBytes);
}

// Everything the reader found, as one text to compare two readings by.
std::string Summary(const hsum::TCheckList& list) {
  std::string text = std::to_string(list.Status) + " " + std::to_string(list.Format) + " " +
                     std::to_string(list.ProblemCount) + "\n";
  for (const hsum::TTextRef folder : list.Folders)
    text += "[" + std::string(list.Texts.View(folder)) + "]\n";
  for (const hsum::TCheckEntry& entry : list.Entries) {
    text += std::to_string(entry.LineNumber) + " " + std::to_string(entry.Folder) + " " +
            std::string(list.Texts.View(entry.Name)) + " ";
    text += std::string(entry.Digest.begin(), entry.Digest.end()) + "\n";
  }
  for (const hsum::TListProblem& problem : list.Problems)
    text += std::to_string(problem.LineNumber) + " " +
            std::string(problem.What.begin(), problem.What.end()) + "\n";
  return text;
}

void CheckEntries(const hsum::TCheckList& list, const std::string& detail) {
  const bool isHsum = list.Format == hsum::lfHsum;
  std::int64_t lastLine = 0;
  for (const hsum::TCheckEntry& entry : list.Entries) {
    Expect(entry.LineNumber > lastLine, "entry line numbers increase", detail);
    lastLine = entry.LineNumber;
    const std::string_view name = list.Texts.View(entry.Name);
    Expect(!name.empty() && name.size() <= hsum::MaxListLineBytes, "a name is 1 to 32 KiB long",
           detail);
    Expect(name.find('\0') == std::string_view::npos, "a name holds no NUL", detail);
    const std::wstring hex = hsum::ListDigestHex(entry.Digest);
    Expect(hex.size() == 32 && hex.find_first_not_of(L"0123456789abcdef") == std::wstring::npos &&
               hsum::DigestMatches(entry.Digest, hex),
           "a digest reads as 32 lower-case hex digits", detail);
    if (isHsum) {
      Expect(entry.Folder >= 0 && static_cast<std::size_t>(entry.Folder) < list.Folders.size(),
             "an hsum entry has a folder read before it", detail);
      Expect(name.back() != ' ', "an hsum name has no trailing blank", detail);
    } else {
      Expect(entry.Folder == -1, "an md5sum entry has no folder", detail);
    }
  }
  for (const hsum::TTextRef folder : list.Folders) {
    const std::string_view text = list.Texts.View(folder);
    Expect(text.ends_with('/') || text.ends_with('\\'), "a folder ends with a delimiter", detail);
  }
  if (!isHsum) Expect(list.Folders.empty(), "an md5sum list has no folders", detail);
}

void CheckProblems(const hsum::TCheckList& list, const std::string& detail) {
  Expect(list.Problems.size() <= hsum::MaxKeptProblems, "at most 20 problems are kept", detail);
  Expect(static_cast<std::int64_t>(list.Problems.size()) <= list.ProblemCount,
         "the count includes the kept problems", detail);
  Expect(list.Problems.size() == hsum::MaxKeptProblems ||
             static_cast<std::int64_t>(list.Problems.size()) == list.ProblemCount,
         "problems are kept until there are 20", detail);
  std::int64_t lastLine = 0;
  std::size_t entry = 0;
  for (const hsum::TListProblem& problem : list.Problems) {
    Expect(problem.LineNumber > lastLine, "every problem has a line number, increasing", detail);
    lastLine = problem.LineNumber;
    Expect(!problem.What.empty(), "every problem says what is wrong", detail);
    while (entry < list.Entries.size() && list.Entries[entry].LineNumber < problem.LineNumber)
      ++entry;
    Expect(entry == list.Entries.size() || list.Entries[entry].LineNumber != problem.LineNumber,
           "a line is an entry or a problem, not both", detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hsum::fuzz::TFuzzInput input(data, size);
  const auto chunkBytes = static_cast<std::int32_t>(1 + input.Take<std::uint8_t>() % 16);
  const std::uint16_t stretch = input.Take<std::uint16_t>();
  const std::size_t taken = std::min<std::size_t>(size, 3);
  std::string bytes(reinterpret_cast<const char*>(data) + taken, size - taken);
  if (!bytes.empty()) bytes.insert(0, stretch, bytes.front());
  const std::string detail =
      "chunks of " + std::to_string(chunkBytes) + ", " + std::to_string(bytes.size()) + " bytes";

  const hsum::TCheckList list = Parse(bytes, chunkBytes);
  Expect(Summary(list) == Summary(Parse(bytes, hsum::ListChunkBytes)),
         "the chunk size does not change the result", detail);
  if (list.Status == hsum::lsNotText) {
    Expect(list.Entries.empty() && list.Folders.empty() && list.ProblemCount == 0,
           "a list that is not text gives nothing else", detail);
    return 0;
  }
  Expect(list.Status == (list.Entries.empty() ? hsum::lsNoEntries : hsum::lsEntries),
         "the status tells whether there are entries", detail);
  Expect(list.Entries.size() + static_cast<std::size_t>(list.ProblemCount) <= bytes.size() + 1,
         "no more entries and problems than lines", detail);
  CheckEntries(list, detail);
  CheckProblems(list, detail);
  return 0;
}
