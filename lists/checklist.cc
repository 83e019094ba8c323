// checklist.cc - the sum-list reader: reads the stream, decides the format
// and hands each line to the reader of that format's lines.
#include "lists/checklist.h"

#include <algorithm>
#include <span>

#include "lists/hsumlines.h"
#include "lists/md5sumlines.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace hsum {
namespace {

// A line held while the first four decide the format.
struct TPendingLine {
  std::int64_t Number;
  std::string Text;
  bool TooLong;
};

// One pass over a list: the stream's bytes become lines, the first lines
// decide the format, and each later line goes to that format's reader. Holds
// the lines that wait for the format and hands an md5sum list's entries over
// in batches.
class TListReader {
 public:
  TListReader(TCheckList& list, const TListBatchSink& onBatch)
      : List(list),
        OnBatch(onBatch),
        Lines([this](const TListLine& line) { TakeLine(line); }),
        HsumLines(list),
        Md5sumLines(list) {}

  void Read(TStream& stream, std::int32_t chunkBytes) {
    char mark[ByteOrderMarkBytes];
    const std::int32_t markBytes = stream.Read(mark, sizeof mark);
    if (markBytes < 0) return ReadFailed(stream);
    const bool text = Lines.Start(std::string_view(mark, static_cast<std::size_t>(markBytes)));
    List.Utf8Names = Lines.HadByteOrderMark();
    if (!text) return NotText();
    std::string chunk(static_cast<std::size_t>(std::max(chunkBytes, 1)), '\0');
    for (;;) {
      const std::int32_t count = stream.Read(chunk.data(), static_cast<std::int32_t>(chunk.size()));
      if (count < 0) return ReadFailed(stream);
      if (count == 0) break;
      if (!Lines.Take(std::string_view(chunk.data(), static_cast<std::size_t>(count)))) {
        return NotText();
      }
      if (List.Entries.size() >= ListBatchEntries) HandOver();
    }
    if (!Lines.Finish()) return NotText();
    if (!FormatKnown) DecideFormat();
    List.Status = List.EntryCount == 0 ? lsNoEntries : lsEntries;
    if (!List.Entries.empty()) HandOver();
  }

 private:
  // A list cut short by a read error is not the list: nothing more of it is
  // handed over.
  void ReadFailed(const TStream& stream) {
    List.Status = lsReadFailed;
    List.ReadErrorCode = stream.ReadErrorCode();
  }

  // No line has been taken yet, so the list holds nothing else.
  void NotText() { List.Status = lsNotText; }

  void TakeLine(const TListLine& line) {
    if (FormatKnown) return ReadLine(line);
    Pending.push_back({line.Number, std::string(line.Text), line.TooLong});
    if (Pending.size() == HsumHeaderLines) DecideFormat();
  }

  void DecideFormat() {
    FormatKnown = true;
    std::vector<TListLine> head;
    for (const TPendingLine& line : Pending) head.push_back({line.Number, line.Text, line.TooLong});
    const bool isHsum = HsumLines.IsHeader(head);
    List.Format = isHsum ? lfHsum : lfMd5sum;
    List.Utf8Names = List.Utf8Names || !isHsum;
    const std::span<const TListLine> lines(head);
    for (const TListLine& line : lines.subspan(isHsum ? HsumHeaderLines : 0)) ReadLine(line);
    Pending = std::vector<TPendingLine>();
  }

  void ReadLine(const TListLine& line) {
    if (line.TooLong) return AddProblem(line.Number, L"line longer than 32 KiB, skipped");
    if (line.Text.find('\0') != std::string_view::npos)
      return AddProblem(line.Number, L"NUL byte in the line");
    const wchar_t* problem = List.Format == lfHsum ? HsumLines.Read(line.Number, line.Text)
                                                   : Md5sumLines.Read(line.Number, line.Text);
    if (problem != nullptr) AddProblem(line.Number, problem);
  }

  // Offers an md5sum list's entries to the consumer, and drops them when it
  // took them. Each line of such a list stands alone; an hsum list's lines
  // depend on its folder lines, and it is kept whole unless HsumBatches asks
  // otherwise.
  void HandOver() {
    if (!FormatKnown || !OnBatch) return;
    if (List.Format != lfMd5sum && !List.HsumBatches) return;
    if (!OnBatch(List)) return;
    List.Entries.clear();
    TTextPool texts;
    // The lines still to come stand under the last folder line.
    if (List.Format == lfHsum && !List.Folders.empty()) {
      const TTextRef last = texts.Add(List.Texts.View(List.Folders.back()));
      std::fill(List.Folders.begin(), List.Folders.end(), TTextRef{});
      List.Folders.back() = last;
    }
    List.Texts = std::move(texts);
  }

  void AddProblem(std::int64_t number, const wchar_t* what) {
    if (List.Problems.size() < MaxKeptProblems) List.Problems.push_back({number, what});
    ++List.ProblemCount;
  }

  TCheckList& List;
  const TListBatchSink& OnBatch;
  TListLines Lines;
  std::vector<TPendingLine> Pending;
  bool FormatKnown = false;
  THsumLineReader HsumLines;
  TMd5sumLineReader Md5sumLines;
};

}  // namespace

std::wstring ProblemText(const TListProblem& problem) {
  return L"List line " + std::to_wstring(problem.LineNumber) + L": " + problem.What;
}

std::string ListNameBytes(const TCheckList& list, std::wstring_view text) {
  // POSIX's list encoding is UTF-8 already, with undecodable bytes kept.
  if (!list.Utf8Names || !platform::IsWindows) return platform::ListFileBytes(text);
  // A lone surrogate keeps the bytes of its value.
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) AppendUtf8(NextUtf16(text, i), bytes);
  return bytes;
}

std::wstring TCheckList::Text(TTextRef text) const {
  return platform::ListFileText(Texts.View(text), Utf8Names);
}

void TCheckList::AddEntry(std::int64_t lineNumber, std::int32_t folder, std::uint32_t part,
                          std::string_view name, const TListDigest& digest) {
  Entries.push_back({lineNumber, folder, part, Texts.Add(name), digest});
  ++EntryCount;
}

TCheckList ReadCheckList(TStream& stream, std::int32_t chunkBytes) {
  TCheckList list;
  ReadCheckListInto(list, stream, chunkBytes, {});
  return list;
}

void ReadCheckListInto(TCheckList& list, TStream& stream, std::int32_t chunkBytes,
                       const TListBatchSink& onBatch) {
  TListReader(list, onBatch).Read(stream, chunkBytes);
}

}  // namespace hsum
