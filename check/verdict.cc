// verdict.cc - reporting each list line's verdict and the count of them.
#include "check/verdict.h"

#include "check/names.h"
#include "console/format.h"
#include "platform/platform.h"
#include "run/filerun.h"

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

}  // namespace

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
  if (State.Quiet || showFile) State.Console.ReplaceLine(ReadingLine(sum.Path));
  State.Console.ReplaceLine(SumLine(sum.DigestHex, verdict));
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

void TVerdicts::ReportSum(bool ok, const TCheckEntry& entry, const TShownSum& sum, bool showFile) {
  if (ok) {
    ++Tally.Ok;
  } else {
    ++Tally.Failed;
  }
  if (Md5sumLines()) {
    if (!ok || !State.Quiet) WriteVerdict(ListedName(entry, sum.Path), ok ? L"OK" : L"FAILED");
  } else if (ok) {
    if (!State.Quiet) ShowFileSum(sum, L" OK", showFile);
  } else {
    ShowFileSum(sum, L" FAILED (line " + std::to_wstring(entry.LineNumber) + L")", showFile);
  }
}

void TVerdicts::ReportMissing(const std::wstring& shown, const TCheckEntry& entry) {
  ++Tally.Missing;
  if (Options.MissingOk) return;
  if (Md5sumLines()) {
    WriteUnreadVerdict(ListedName(entry, shown),
                       FailureReason(hoOpenFailed, platform::eFileNotFound));
    return;
  }
  State.Console.ReplaceLine(
      PadLine(FileLineText(L"Missing file: ", shown, ReadingPathWidth, entry.LineNumber)));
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
  State.Console.ReplaceLine(
      PadLine(FileLineText(L"Error opening file: ", shown, ErrorPathWidth, entry.LineNumber)));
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
  State.Console.ReplaceLine(PadLine(
      FileLineText(prefix, shown, LineWidth - static_cast<int>(prefix.size()), entry.LineNumber)));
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
    if (Options.MissingOk && Tally.Ok == 0) {
      State.Console.WriteErrorLine(FileErrorLine(Options.CheckedList, L"no file was verified"));
    }
  }
  return Tally.Ok > 0 && mismatched == 0 && unread == 0 ? 0 : 1;
}

int TVerdicts::Summarize() {
  if (Md5sumLines()) return SummarizeAsMd5sum();
  WriteTotalLine(State);
  const std::int64_t listed = List.EntryCount;
  // Rejected lines are counted here too: the error stream may have gone
  // where nobody reads it.
  const std::wstring rejected =
      Rejected > 0 ? L", rejected lines " + std::to_wstring(Rejected) : L"";
  State.Console.WriteLine(PadLine(
      L"Listed files: " + std::to_wstring(listed) + L" - OK " + std::to_wstring(Tally.Ok) +
      L", FAILED " + std::to_wstring(Tally.Failed) + L", missing " +
      std::to_wstring(Tally.Missing) + L", unreadable " + std::to_wstring(Tally.Unreadable) +
      L", ambiguous " + std::to_wstring(Tally.Ambiguous) + rejected));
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
  return verified && allOk && Rejected == 0 ? 0 : 1;
}

}  // namespace hsum
