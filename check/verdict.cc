// verdict.cc - reporting each list line's verdict and the count of them.
#include "check/verdict.h"

#include <algorithm>
#include <map>
#include <utility>

#include "check/names.h"
#include "console/format.h"
#include "platform/platform.h"
#include "run/filerun.h"
#include "run/filestream.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// A name in md5sum -c's lines: one that holds a line feed begins with "\",
// its line feeds and backslashes escaped, so that it stays on its line.
std::wstring CheckedName(const std::wstring& name) {
  if (name.find(L'\n') == std::wstring::npos) return name;
  std::wstring escaped = L"\\";
  for (const wchar_t c : name) {
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (c == L'\n') {
      escaped += L"\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Where the lines that go on a FAILED verdict begin: under its digest.
constexpr std::wstring_view FailedIndent = L"     ";

// "Moved: <old> -> <new>", each path fitted so that the line stays within
// width where it can: the new path takes what the old one leaves, and each
// has at least half of the room.
std::wstring MovedLineText(const std::wstring& oldPath, const std::wstring& newPath, int width) {
  const std::wstring prefix = L"Moved: ", arrow = L" -> ";
  const int room = width - static_cast<int>(prefix.size() + arrow.size());
  const int oldWidth = std::max(room / 2, room - static_cast<int>(newPath.size()));
  const std::wstring oldShown = FitPath(oldPath, oldWidth);
  const int newWidth = std::max(room / 2, room - static_cast<int>(oldShown.size()));
  return prefix + oldShown + arrow + FitPath(newPath, newWidth);
}

// A FAILED verdict's lines under the screen's width: "MD5: <computed> FAILED
// (line n): <path>, listed <listed>", and ": " with the note where the file's
// times tell more. A log gets one line, which grep FAILED finds with all of
// it; where a screen is too narrow, the path, the listed sum and the note
// each begin a line of their own, under the digest, the path fitted to the
// room it has.
std::vector<std::wstring> FailedLines(const TShownSum& sum, std::int64_t lineNumber,
                                      const std::wstring& listedHex, const std::wstring& note,
                                      int width) {
  std::vector<std::wstring> lines = {L"MD5: " + sum.DigestHex + L" FAILED (line " +
                                     std::to_wstring(lineNumber) + L")"};
  const auto fits = [width](const std::wstring& line) {
    return line.size() <= static_cast<std::size_t>(width);
  };
  const std::wstring& head = lines.back();
  const std::wstring path = ListedPath(sum.Path, width - static_cast<int>(head.size()) - 2);
  if (fits(head + L": " + path)) {
    lines.back() += L": " + path;
  } else {
    lines.push_back(std::wstring(FailedIndent) +
                    ListedPath(sum.Path, width - static_cast<int>(FailedIndent.size())));
  }
  const auto add = [&lines, &fits](std::wstring_view separator, const std::wstring& part) {
    if (fits(lines.back() + std::wstring(separator) + part)) {
      lines.back() += std::wstring(separator) + part;
    } else {
      lines.push_back(std::wstring(FailedIndent) + part);
    }
  };
  add(L", ", L"listed " + listedHex);
  if (!note.empty()) add(L": ", note);
  for (std::wstring& line : lines) line = PadLine(line, width);
  return lines;
}

}  // namespace

TVerdicts::TVerdicts(RunState& state, const TCheckOptions& options, const TCheckList& list)
    : State(state), Options(options), List(list) {
  platform::TFileTimes times;
  if (!IsStdinPath(options.CheckedList) &&
      platform::GetFileTimes(ExpandPath(options.CheckedList), times) && times.IsRegular) {
    ListTime = times.Modified;
  }
}

TVerdicts::TFailedTimes TVerdicts::TimesOf(const std::wstring& path) const {
  platform::TFileTimes times;
  if (!ListTime || !platform::GetFileTimes(path, times)) return ftUnknown;
  return times.Modified < *ListTime && times.Changed < *ListTime ? ftUnchanged : ftChangedLater;
}

void TVerdicts::ReportProblemsAndCountRejected() {
  if (Md5sumLines()) ProblemsShown = List.Problems.size();
  for (; ProblemsShown < List.Problems.size(); ++ProblemsShown) {
    State.Console.WriteErrorLine(ProblemText(List.Problems[ProblemsShown]));
  }
  Rejected = List.ProblemCount + Refused;
}

void TVerdicts::Refuse(std::int64_t lineNumber) {
  if (Md5sumLines()) return;
  ++Refused;
  if (Rejected++ < static_cast<std::int64_t>(MaxKeptProblems)) {
    State.Console.WriteErrorLine(ProblemText({lineNumber, std::wstring(RefusedPathReason)}));
  }
}

void TVerdicts::ShowFileSum(const TShownSum& sum, const std::wstring& verdict, bool showFile) {
  ShowReadingAgain(sum.Path, showFile);
  State.Console.ReplaceLine(SumLine(sum.DigestHex, verdict, State.Console.ScreenWidth()));
}

void TVerdicts::ShowReadingAgain(const std::wstring& path, bool showFile) {
  if (State.Quiet || showFile) {
    State.Console.ReplaceLine(ReadingLine(path, State.Console.ScreenWidth()));
  }
}

void TVerdicts::ShowUnanswered(const TShownSum& sum) {
  if (!Md5sumLines()) ShowFileSum(sum, L"", false);
}

// The name that md5sum's lines give the line's file: an md5sum list's name
// as the list gives it, or the path that hsum's lines show.
std::wstring TVerdicts::ListedName(const TCheckEntry& entry, const std::wstring& shown) const {
  return List.Format == lfMd5sum ? List.Text(entry.Name) : shown;
}

// A verdict in md5sum's lines, "<name>: <verdict>"; none with -status.
void TVerdicts::WriteVerdict(const std::wstring& name, std::wstring_view verdict) {
  if (!Options.Status) {
    State.Console.WriteDataLine(CheckedName(name) + L": " + std::wstring(verdict));
  }
}

// A file that could not be read, as md5sum reports it: why, on the standard
// error stream (also with -status), then its verdict.
void TVerdicts::WriteUnreadVerdict(const std::wstring& name, const std::wstring& reason) {
  State.Console.WriteErrorLine(FileErrorLine(name, reason));
  WriteVerdict(name, L"FAILED open or read");
}

void TVerdicts::Report(const TLineVerdict& verdict) {
  const TCheckEntry& entry = *verdict.Entry;
  const std::wstring& shown = verdict.Sum.Path;
  switch (verdict.Kind) {
    case vkOk:
    case vkFailed:
      ReportSum(verdict.Kind == vkOk, entry, verdict.Sum, verdict.ShowFile);
      return;
    case vkMissing:
      ReportMissing(shown, entry);
      return;
    case vkUnreadable:
      CountUnreadable(entry, shown);
      return;
    case vkUnverifiable:
      ReportUnverifiable(shown, entry, verdict.Reason);
      return;
    case vkAmbiguous:
      ReportAmbiguous(shown, entry);
      return;
    case vkRefused:
      ReportRefused(entry);
      return;
  }
}

void TVerdicts::ReportSum(bool ok, const TCheckEntry& entry, const TShownSum& sum, bool showFile) {
  const TFailedTimes times = ok ? ftUnknown : TimesOf(sum.Path);
  if (ok) {
    ++Tally.Ok;
  } else {
    ++Tally.Failed;
    if (times == ftUnchanged) ++Tally.Damaged;
  }
  if (Md5sumLines()) {
    if (!ok || !State.Quiet) WriteVerdict(ListedName(entry, sum.Path), ok ? L"OK" : L"FAILED");
  } else if (ok) {
    if (!State.Quiet) ShowFileSum(sum, L" OK", showFile);
  } else {
    const std::wstring note = times == ftUnchanged ? L"content changed but not its time: damaged?"
                              : times == ftChangedLater ? L"changed after the list was written"
                                                        : L"";
    ShowReadingAgain(sum.Path, showFile);
    const std::vector<std::wstring> lines = FailedLines(
        sum, entry.LineNumber, ListDigestHex(entry.Digest), note, State.Console.ScreenWidth());
    State.Console.ReplaceLine(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) State.Console.WriteLine(lines[i]);
  }
}

void TVerdicts::ReportMissing(const std::wstring& shown, const TCheckEntry& entry) {
  TMissingLine line{entry.LineNumber, shown, entry.Digest, ListedName(entry, shown)};
  if (Options.NewFiles) {
    Deferred.push_back(std::move(line));
  } else {
    ShowMissing(line);
  }
}

void TVerdicts::ShowMissing(const TMissingLine& line) {
  ++Tally.Missing;
  if (Options.MissingOk) return;
  if (Md5sumLines()) {
    WriteUnreadVerdict(line.Name, FailureReason(hoOpenFailed, platform::eFileNotFound));
    return;
  }
  const int width = State.Console.ScreenWidth();
  State.Console.ReplaceLine(
      PadLine(FileLineText(L"Missing file: ", line.Shown, ReadingPathWidth(width), line.LineNumber),
              width));
}

void TVerdicts::ShowMoved(const TMissingLine& line, const TNewFile& file) {
  ++Tally.Moved;
  if (Md5sumLines()) {
    WriteVerdict(line.Name, L"MOVED " + CheckedName(file.Name));
    return;
  }
  const int width = State.Console.ScreenWidth();
  State.Console.ReplaceLine(PadLine(MovedLineText(line.Shown, file.Path, width), width));
}

void TVerdicts::ShowNew(const TNewFile& file) {
  ++Tally.New;
  if (Md5sumLines()) {
    WriteVerdict(file.Name, L"NEW");
    return;
  }
  const std::wstring prefix = L"New file: ";
  const int width = State.Console.ScreenWidth();
  State.Console.ReplaceLine(
      PadLine(FileLineText(prefix, file.Path, width - static_cast<int>(prefix.size())), width));
}

void TVerdicts::ReportMovedAndNew(const std::vector<TNewFile>& files) {
  // A digest moves a line only where one missing line and one new file have it.
  std::map<TListDigest, int> linesOf;
  for (const TMissingLine& line : Deferred) ++linesOf[line.Digest];
  std::map<std::wstring, std::vector<std::size_t>> filesOf;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].DigestHex.empty()) filesOf[files[i].DigestHex].push_back(i);
  }
  // An hsum list's missing lines came by groups, each group where its first
  // line stands.
  std::stable_sort(
      Deferred.begin(), Deferred.end(),
      [](const TMissingLine& a, const TMissingLine& b) { return a.LineNumber < b.LineNumber; });
  std::vector<bool> moved(files.size(), false);
  for (const TMissingLine& line : Deferred) {
    const auto found = filesOf.find(ListDigestHex(line.Digest));
    if (linesOf[line.Digest] == 1 && found != filesOf.end() && found->second.size() == 1) {
      moved[found->second[0]] = true;
      ShowMoved(line, files[found->second[0]]);
    } else {
      ShowMissing(line);
    }
  }
  Deferred.clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!moved[i]) ShowNew(files[i]);
  }
}

void TVerdicts::CountUnreadable(const TCheckEntry& entry, const std::wstring& path) {
  ++Tally.Unreadable;
  if (Md5sumLines()) WriteVerdict(ListedName(entry, path), L"FAILED open or read");
}

void TVerdicts::ReportUnverifiable(const std::wstring& shown, const TCheckEntry& entry,
                                   const std::wstring& reason) {
  ++Tally.Unreadable;
  if (Md5sumLines()) {
    WriteUnreadVerdict(ListedName(entry, shown), reason);
    return;
  }
  const int width = State.Console.ScreenWidth();
  State.Console.ReplaceLine(
      PadLine(FileLineText(L"Error opening file: ", shown, ErrorPathWidth(width), entry.LineNumber),
              width));
}

void TVerdicts::ReportRefused(const TCheckEntry& entry) {
  if (!Md5sumLines()) return;
  ++Tally.Unreadable;
  WriteUnreadVerdict(List.Text(entry.Name), std::wstring(RefusedPathReason));
}

// md5sum's lines have no verdict for such a line: it is FAILED.
void TVerdicts::ReportAmbiguous(const std::wstring& shown, const TCheckEntry& entry) {
  ++Tally.Ambiguous;
  if (Md5sumLines()) {
    WriteVerdict(ListedName(entry, shown), L"FAILED");
    return;
  }
  const std::wstring prefix = L"Ambiguous name: ";
  const int width = State.Console.ScreenWidth();
  State.Console.ReplaceLine(PadLine(
      FileLineText(prefix, shown, width - static_cast<int>(prefix.size()), entry.LineNumber),
      width));
}

// md5sum -c's closing warnings (none with -status) and its exit code, in
// which a rejected line only warns.
int TVerdicts::SummarizeAsMd5sum() {
  State.Console.ClearStatus();
  const std::int64_t mismatched = Tally.Failed + Tally.Ambiguous;
  const std::int64_t unread = Tally.Unreadable + (Options.MissingOk ? 0 : Tally.Missing);
  if (!Options.Status) {
    const auto warn = [this](std::int64_t count, std::wstring_view one, std::wstring_view many) {
      if (count == 0) return;
      State.Console.WriteErrorLine(L"hsum: WARNING: " + std::to_wstring(count) + L" " +
                                   std::wstring(count == 1 ? one : many));
    };
    warn(Rejected, L"line is improperly formatted", L"lines are improperly formatted");
    warn(unread, L"listed file could not be read", L"listed files could not be read");
    warn(mismatched, L"computed checksum did NOT match", L"computed checksums did NOT match");
    warn(Tally.Damaged, L"listed file changed in content but not in time: damaged?",
         L"listed files changed in content but not in time: damaged?");
    warn(Tally.Moved, L"listed file was moved", L"listed files were moved");
    warn(Tally.New, L"file is not listed", L"files are not listed");
    if (Options.MissingOk && Tally.Ok == 0) {
      State.Console.WriteErrorLine(FileErrorLine(Options.CheckedList, L"no file was verified"));
    }
  }
  const bool unchanged = Tally.Moved + Tally.New == 0;
  return Tally.Ok > 0 && mismatched == 0 && unread == 0 && unchanged ? 0 : 1;
}

int TVerdicts::Summarize() {
  if (Md5sumLines()) return SummarizeAsMd5sum();
  WriteTotalLine(State);
  const std::int64_t listed = List.EntryCount;
  // Rejected lines are counted here too: the error stream may have gone
  // where nobody reads it. FAILED is in capitals only when a file failed,
  // so that a search for it finds failures alone.
  const std::wstring rejected =
      Rejected > 0 ? L", rejected lines " + std::to_wstring(Rejected) : L"";
  const std::wstring audited = Options.NewFiles ? L", moved " + std::to_wstring(Tally.Moved) +
                                                      L", new " + std::to_wstring(Tally.New)
                                                : L"";
  State.Console.WriteLine(
      PadLine(L"Listed files: " + std::to_wstring(listed) + L" - OK " + std::to_wstring(Tally.Ok) +
                  (Tally.Failed > 0 ? L", FAILED " : L", failed ") + std::to_wstring(Tally.Failed) +
                  (Tally.Damaged > 0 ? L", damaged " + std::to_wstring(Tally.Damaged) : L"") +
                  L", missing " + std::to_wstring(Tally.Missing) + L", unreadable " +
                  std::to_wstring(Tally.Unreadable) + L", ambiguous " +
                  std::to_wstring(Tally.Ambiguous) + audited + rejected + RunTimeText(State),
              State.Console.ScreenWidth()));
  if (Rejected > static_cast<std::int64_t>(MaxKeptProblems)) {
    State.Console.WriteErrorLine(L"List lines rejected: " + std::to_wstring(Rejected));
  }
  const bool verified = Tally.Ok + Tally.Failed > 0;
  if (!verified && Options.MissingOk) {
    State.Console.WriteLine(Tally.Unreadable > 0 ? L"No listed file could be verified"
                                                 : L"No listed file was found");
  }
  const std::int64_t allowedMissing = Options.MissingOk ? Tally.Missing : 0;
  const bool allOk = Tally.Ok + allowedMissing == listed;
  const bool unchanged = Tally.Moved + Tally.New == 0;
  return verified && allOk && Rejected == 0 && unchanged ? 0 : 1;
}

}  // namespace hsum
