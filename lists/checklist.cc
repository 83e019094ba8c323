// checklist.cc - the sum-list reader: encodings, lines, and the two line formats.
#include "lists/checklist.h"

#include <algorithm>

#include "digest/idhash.h"
#include "lists/sumlist.h"
#include "platform/platform.h"
#include "targets/paths.h"
#include "text/utf8.h"

namespace hsum {
namespace {

constexpr std::size_t HexDigits = 32;
constexpr std::size_t HeaderLines = 4;

enum TListEncoding { enUtf8, enUtf16Le, enUtf16Be };

// The value of a hexadecimal digit of either case; -1 for anything else.
template <typename TChar>
int HexValue(TChar c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// False, leaving digest alone, unless hex is 32 hexadecimal digits of either
// case.
template <typename TChar>
bool ReadDigest(std::basic_string_view<TChar> hex, TListDigest& digest) {
  if (hex.size() != HexDigits) return false;
  TListDigest bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  digest = bytes;
  return true;
}

// True when the line starts like a BSD tag line of some checksum type:
// "<letters, digits, '-'> (".
bool LooksLikeTagLine(std::string_view line) {
  const std::size_t open = line.find(" (");
  if (open == 0 || open == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(open), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The name with md5sum's escapes ("\\", "\n", "\r") undone; false on any other
// backslash.
bool Unescape(std::string_view name, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size()) return false;
    const char c = name[i] == '\\' ? '\\' : name[i] == 'n' ? '\n' : name[i] == 'r' ? '\r' : '\0';
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

// A line held while the first four decide the format.
struct TPendingLine {
  std::int64_t Number;
  std::string Text;
  bool TooLong;
};

// One pass over a list: turns the stream's bytes into UTF-8, the UTF-8 into
// lines and the lines into entries and problems.
class TListReader {
 public:
  TListReader(TCheckList& list, const TListBatchSink& onBatch) : List(list), OnBatch(onBatch) {
    Line.reserve(MaxListLineBytes + 1);
  }

  void Read(TStream& stream, std::int32_t chunkBytes) {
    char mark[3];
    const std::int32_t markBytes = stream.Read(mark, sizeof mark);
    if (markBytes < 0) return ReadFailed(stream);
    if (!TakeText(Decode(AfterByteOrderMark(std::string_view(mark, markBytes))))) return;
    std::string chunk(static_cast<std::size_t>(std::max(chunkBytes, 1)), '\0');
    for (;;) {
      const std::int32_t count = stream.Read(chunk.data(), static_cast<std::int32_t>(chunk.size()));
      if (count < 0) return ReadFailed(stream);
      if (count == 0) break;
      if (!TakeText(Decode(std::string_view(chunk.data(), static_cast<std::size_t>(count)))))
        return;
      if (List.Entries.size() >= ListBatchEntries) HandOver();
    }
    if (!Carry.empty()) {  // a cut UTF-16 unit or an unpaired high surrogate
      Decoded.clear();
      AppendUtf8(0xFFFD, Decoded);
      if (!TakeText(Decoded)) return;
    }
    if (!HeadChecked && !CheckHead()) return;
    if (!Line.empty() || LineTooLong) EndLine();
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

  // --- Encoding ---------------------------------------------------------------

  // Finds the encoding from the byte-order mark and returns what follows it.
  std::string_view AfterByteOrderMark(std::string_view start) {
    std::size_t markLength = 0;
    if (start.starts_with("\xEF\xBB\xBF")) {
      markLength = 3;
    } else if (start.starts_with("\xFF\xFE")) {
      Encoding = enUtf16Le, markLength = 2;
    } else if (start.starts_with("\xFE\xFF")) {
      Encoding = enUtf16Be, markLength = 2;
    }
    List.Utf8Names = markLength > 0;
    return start.substr(markLength);
  }

  // The bytes as UTF-8; UTF-16 units cut by the chunk's end wait in Carry.
  std::string_view Decode(std::string_view bytes) {
    if (Encoding == enUtf8) return bytes;
    Carry.append(bytes);
    Decoded.clear();
    const auto unitAt = [this](std::size_t i) {
      const auto first = static_cast<unsigned char>(Carry[i]);
      const auto second = static_cast<unsigned char>(Carry[i + 1]);
      return static_cast<char32_t>(Encoding == enUtf16Le ? first | second << 8
                                                         : first << 8 | second);
    };
    std::size_t i = 0;
    for (; i + 2 <= Carry.size(); i += 2) {
      const char32_t unit = unitAt(i);
      if (IsHighSurrogate(unit)) {
        if (i + 4 > Carry.size()) break;
        const char32_t low = unitAt(i + 2);
        if (IsLowSurrogate(low)) {
          AppendUtf8(FromSurrogates(unit, low), Decoded);
          i += 2;
          continue;
        }
      }
      AppendUtf8(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? 0xFFFD : unit, Decoded);
    }
    Carry.erase(0, i);
    return Decoded;
  }

  // Holds the first TextScanBytes back until they are known to hold no NUL.
  // False when they do: the list is not text and reading stops.
  bool TakeText(std::string_view text) {
    if (HeadChecked) {
      SplitLines(text);
      return true;
    }
    Head.append(text);
    return Head.size() < TextScanBytes || CheckHead();
  }

  bool CheckHead() {
    HeadChecked = true;
    // No line has been taken yet, so the list holds nothing else.
    if (std::string_view(Head).substr(0, TextScanBytes).find('\0') != std::string_view::npos) {
      List.Status = lsNotText;
      return false;
    }
    SplitLines(Head);
    Head = std::string();
    return true;
  }

  // --- Lines ------------------------------------------------------------------

  // Gathers lines up to MaxListLineBytes, plus one byte for the CR before the
  // LF; of a longer one only the fact is kept.
  void SplitLines(std::string_view text) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view part = text.substr(0, end);
      if (!LineTooLong && Line.size() + part.size() <= MaxListLineBytes + 1) {
        Line.append(part);
      } else {
        LineTooLong = true;
        Line.clear();
      }
      if (end == std::string_view::npos) return;
      EndLine();
      text.remove_prefix(end + 1);
    }
  }

  void EndLine() {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const bool tooLong = LineTooLong || Line.size() > MaxListLineBytes;
    ++LineNumber;
    if (FormatKnown) {
      TakeLine(LineNumber, Line, tooLong);
    } else {
      Pending.push_back({LineNumber, tooLong ? std::string() : Line, tooLong});
      if (Pending.size() == HeaderLines) DecideFormat();
    }
    Line.clear();
    LineTooLong = false;
  }

  void DecideFormat() {
    FormatKnown = true;
    const bool isHsum = Pending.size() == HeaderLines && !Pending[1].TooLong &&
                        Pending[1].Text.empty() && Pending[2].Text == ColumnsLine &&
                        Pending[3].Text == Rule;
    List.Format = isHsum ? lfHsum : lfMd5sum;
    List.Utf8Names = List.Utf8Names || !isHsum;
    // The title line says nothing about the files and is not looked at.
    for (std::size_t i = isHsum ? HeaderLines : 0; i < Pending.size(); ++i)
      TakeLine(Pending[i].Number, Pending[i].Text, Pending[i].TooLong);
    Pending = std::vector<TPendingLine>();
  }

  void TakeLine(std::int64_t number, std::string_view line, bool tooLong) {
    if (tooLong) return AddProblem(number, L"line longer than 32 KiB, skipped");
    if (line.find('\0') != std::string_view::npos)
      return AddProblem(number, L"NUL byte in the line");
    const wchar_t* problem =
        List.Format == lfHsum ? HsumLine(number, line) : Md5sumLine(number, line);
    if (problem != nullptr) AddProblem(number, problem);
  }

  // --- hsum's lines -----------------------------------------------------------

  // Reads a folder line or a file line; returns what is wrong with it, or
  // nullptr. A file line's name field is at least HsumNameWidth bytes, more
  // when it holds characters of more than one byte.
  const wchar_t* HsumLine(std::int64_t number, std::string_view line) {
    if (line.find_first_not_of(' ') == std::string_view::npos) return nullptr;
    // Lists joined by cat each bring their header; a folder line follows it.
    // A title line is shorter than any file line, whose name may begin with
    // the title's text as well.
    const bool isTitle = line.starts_with(TitleStart) && line.size() < LineWidth;
    if (line == ColumnsLine || isTitle) return nullptr;
    if (line == Rule) {
      Folder = -1;
      ++Part;
      return nullptr;
    }
    if (line.starts_with('[') && line.ends_with(']')) {
      const std::string_view folder = line.substr(1, line.size() - 2);
      // The files that follow a bad folder line have no folder either.
      Folder = -1;
      // Either delimiter: a list made on the other platform is checked with
      // -root:, which turns the delimiters round.
      if (folder.empty() || !IsDelimiterOfAnyStyle(static_cast<unsigned char>(folder.back())))
        return L"folder does not end with a delimiter";
      Folder = static_cast<std::int32_t>(List.Folders.size());
      List.Folders.push_back(List.Texts.Add(folder));
      return nullptr;
    }
    const std::size_t fieldEnd = line.size() - std::min(line.size(), HexDigits + 1);
    if (line.size() < static_cast<std::size_t>(LineWidth) || line[fieldEnd] != ' ')
      return L"neither a folder line nor a file line";
    const std::string_view hex = line.substr(fieldEnd + 1);
    TListDigest digest{};
    if (!std::all_of(hex.begin(), hex.end(), IsLowerHex) || !ReadDigest(hex, digest))
      return L"MD5 sum is not 32 lower-case hex digits";
    const std::string_view name = TrimNameField(line.substr(0, fieldEnd));
    if (name.empty()) return L"no file name";
    if (Folder < 0) return L"no folder line before the file line";
    AddEntry(number, Folder, name, digest);
    return nullptr;
  }

  // --- md5sum's lines ---------------------------------------------------------

  const wchar_t* Md5sumLine(std::int64_t number, std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') return nullptr;
    line.remove_prefix(start);
    const bool escaped = line.starts_with('\\');
    if (escaped) line.remove_prefix(1);
    std::string_view name;
    TListDigest digest{};
    bool singleBlank = false;
    const bool isTag = line.starts_with("MD5 (") || line.starts_with("MD5(");
    const wchar_t* problem =
        isTag ? TagLine(line, name, digest) : GnuLine(line, name, digest, singleBlank);
    if (problem != nullptr) return problem;
    if (escaped) {
      if (!Unescape(name, Unescaped)) return L"bad escape in the file name";
      name = Unescaped;
    }
    if (name.empty()) return L"no file name";
    // The first valid line of the "<hex> <name>" forms decides between one
    // blank and a blank and a mode character for the whole list.
    if (!isTag && SingleBlank == bmUndecided) SingleBlank = singleBlank ? bmYes : bmNo;
    AddEntry(number, -1, name, digest);
    return nullptr;
  }

  // "MD5 (<name>) = <hex>", and OpenSSL's "MD5(<name>)= <hex>": the name ends
  // at the last ")", and blanks or tabs may stand around the "=".
  static const wchar_t* TagLine(std::string_view line, std::string_view& name,
                                TListDigest& digest) {
    line.remove_prefix(line.starts_with("MD5 (") ? 5 : 4);
    const std::size_t close = line.rfind(')');
    std::size_t equals = close == std::string_view::npos ? close : SkipBlanks(line, close + 1);
    if (equals == std::string_view::npos || equals == line.size() || line[equals] != '=')
      return L"no \") = \" after the file name";
    if (!ReadDigest(line.substr(SkipBlanks(line, equals + 1)), digest))
      return L"MD5 sum is not 32 hex digits";
    name = line.substr(0, close);
    return nullptr;
  }

  static std::size_t SkipBlanks(std::string_view line, std::size_t from) {
    while (from < line.size() && IsBlankOrTab(line[from])) ++from;
    return from;
  }

  // "<hex>  <name>", "<hex> *<name>", or "<hex> <name>" in a single-blank list.
  const wchar_t* GnuLine(std::string_view line, std::string_view& name, TListDigest& digest,
                         bool& singleBlank) const {
    const auto hexEnd = static_cast<std::size_t>(
        std::find_if(line.begin(), line.end(), [](char c) { return HexValue(c) < 0; }) -
        line.begin());
    // A tab separates as a blank does.
    if (hexEnd == HexDigits && (hexEnd == line.size() || !IsBlankOrTab(line[hexEnd])))
      return L"no blank after the MD5 sum";
    if (hexEnd != HexDigits) {
      if (hexEnd > 0 && (hexEnd == line.size() || line[hexEnd] == ' '))
        return L"MD5 sum is not 32 hex digits";
      return LooksLikeTagLine(line) ? L"checksum type is not MD5" : L"not an MD5 sum line";
    }
    ReadDigest(line.substr(0, HexDigits), digest);
    const std::string_view rest = line.substr(HexDigits + 1);
    const bool modeCharacter = rest.starts_with(' ') || rest.starts_with('*');
    singleBlank = SingleBlank == bmUndecided ? !modeCharacter : SingleBlank == bmYes;
    if (!singleBlank && !modeCharacter) return L"one blank before the file name, unlike the list";
    name = singleBlank ? rest : rest.substr(1);
    return nullptr;
  }

  // --- Results ----------------------------------------------------------------

  void AddEntry(std::int64_t number, std::int32_t folder, std::string_view name,
                const TListDigest& digest) {
    List.Entries.push_back({number, folder, Part, List.Texts.Add(name), digest});
    ++List.EntryCount;
  }

  // Offers an md5sum list's entries to the consumer, and drops them when it
  // took them. Each line of such a list stands alone; an hsum list's lines
  // depend on its folder lines, and it is kept whole.
  void HandOver() {
    if (!FormatKnown || List.Format != lfMd5sum || !OnBatch || !OnBatch(List)) return;
    List.Entries.clear();
    List.Texts = TTextPool();
  }

  void AddProblem(std::int64_t number, const wchar_t* what) {
    if (List.Problems.size() < MaxKeptProblems) List.Problems.push_back({number, what});
    ++List.ProblemCount;
  }

  enum TBlankMode { bmUndecided, bmYes, bmNo };

  TCheckList& List;
  const TListBatchSink& OnBatch;
  const std::string ColumnsLine = platform::ListFileBytes(ListColumnsLine(HsumNameWidth));
  const std::string Rule = platform::ListFileBytes(ListRuleLine());
  const std::string TitleStart = platform::ListFileBytes(ListTitleStart());
  TListEncoding Encoding = enUtf8;
  std::string Carry;    // UTF-16 bytes not yet decoded
  std::string Decoded;  // the last chunk as UTF-8
  std::string Head;     // the first TextScanBytes, until checked
  bool HeadChecked = false;
  std::string Line;
  bool LineTooLong = false;
  std::int64_t LineNumber = 0;
  std::vector<TPendingLine> Pending;
  bool FormatKnown = false;
  std::int32_t Folder = -1;  // of the last folder line; -1 before one or after a bad one
  std::uint32_t Part = 0;    // the lists joined by cat before this line's
  TBlankMode SingleBlank = bmUndecided;
  std::string Unescaped;
};

}  // namespace

std::wstring ListDigestHex(const TListDigest& digest) {
  return LowerHex(std::vector<std::uint8_t>(digest.begin(), digest.end()));
}

bool DigestMatches(const TListDigest& digest, std::wstring_view hexDigest) {
  TListDigest bytes;
  return ReadDigest(hexDigest, bytes) && bytes == digest;
}

std::wstring HsumNameFieldOf(const std::wstring& name) {
  return std::wstring(TrimNameField<wchar_t>(ListNameField(name, HsumNameWidth)));
}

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
