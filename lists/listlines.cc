// listlines.cc - a sum list's encodings and line ends.
#include "lists/listlines.h"

#include <utility>

#include "text/utf8.h"

namespace hsum {

TListLines::TListLines(TListLineSink onLine) : OnLine(std::move(onLine)) {
  Line.reserve(MaxListLineBytes + 1);
}

bool TListLines::Start(std::string_view firstBytes) {
  std::size_t markLength = 0;
  if (firstBytes.starts_with("\xEF\xBB\xBF")) {
    markLength = 3;
  } else if (firstBytes.starts_with("\xFF\xFE")) {
    Encoding = enUtf16Le, markLength = 2;
  } else if (firstBytes.starts_with("\xFE\xFF")) {
    Encoding = enUtf16Be, markLength = 2;
  }
  MarkFound = markLength > 0;
  return Take(firstBytes.substr(markLength));
}

bool TListLines::Take(std::string_view bytes) { return TakeText(Decode(bytes)); }

bool TListLines::Finish() {
  if (!Carry.empty()) {  // a cut UTF-16 unit or an unpaired high surrogate
    Decoded.clear();
    AppendUtf8(0xFFFD, Decoded);
    if (!TakeText(Decoded)) return false;
  }
  if (!HeadChecked && !CheckHead()) return false;
  if (!Line.empty() || LineTooLong) EndLine();
  return true;
}

// The bytes as UTF-8; UTF-16 units cut by the piece's end wait in Carry.
std::string_view TListLines::Decode(std::string_view bytes) {
  if (Encoding == enUtf8) return bytes;
  Carry.append(bytes);
  Decoded.clear();
  const auto unitAt = [this](std::size_t i) {
    const auto first = static_cast<unsigned char>(Carry[i]);
    const auto second = static_cast<unsigned char>(Carry[i + 1]);
    return static_cast<char32_t>(Encoding == enUtf16Le ? first | second << 8 : first << 8 | second);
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
bool TListLines::TakeText(std::string_view text) {
  if (HeadChecked) {
    SplitLines(text);
    return true;
  }
  Head.append(text);
  return Head.size() < TextScanBytes || CheckHead();
}

bool TListLines::CheckHead() {
  HeadChecked = true;
  // No line has been passed on yet, so the list holds nothing else.
  if (std::string_view(Head).substr(0, TextScanBytes).find('\0') != std::string_view::npos) {
    return false;
  }
  SplitLines(Head);
  Head = std::string();
  return true;
}

// Gathers lines up to MaxListLineBytes, plus one byte for the CR before the
// LF; of a longer one only the fact is kept.
void TListLines::SplitLines(std::string_view text) {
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

void TListLines::EndLine() {
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  const bool tooLong = LineTooLong || Line.size() > MaxListLineBytes;
  OnLine({++LineNumber, tooLong ? std::string_view() : std::string_view(Line), tooLong});
  Line.clear();
  LineTooLong = false;
}

}  // namespace hsum
