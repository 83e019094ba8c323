// utf8.cc - UTF-8 from and to both forms of wide text.
#include "text/utf8.h"

namespace hsum {
namespace {

constexpr char32_t EscapeBase = 0xDC00;  // bytes 0x80-0xFF become U+DC80-U+DCFF
constexpr char32_t ReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsEscape(char32_t c) { return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF; }

// Writes the bytes of a code point up to U+10FFFF at out and returns the end.
char* PutUtf8(char32_t c, char* out) {
  const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

// Encodes each character that next takes from text with PutUtf8. The bytes
// are sized for the longest form and cut to length at the end: console lines
// and list lines go through here, one character at a time.
template <typename TNext>
std::string EncodeEach(std::wstring_view text, const TNext& next) {
  std::string bytes(text.size() * 4, '\0');
  char* out = bytes.data();
  for (std::size_t i = 0; i < text.size();) out = next(i, out);
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

// Decodes one well-formed UTF-8 sequence at bytes[i]; returns its length, or 0
// when the bytes there are not valid UTF-8 (overlong forms, surrogates and code
// points above U+10FFFF included).
std::size_t DecodeSequence(std::string_view bytes, std::size_t i, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if (!IsContinuation(next)) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  if (IsSurrogate(codePoint)) return 0;
  return length;
}

}  // namespace

void AppendUtf8(char32_t codePoint, std::string& bytes) {
  char buffer[4];
  bytes.append(buffer, PutUtf8(codePoint, buffer));
}

char32_t NextUtf16(std::wstring_view text, std::size_t& i) {
  const auto unit = static_cast<char32_t>(text[i++]);
  if (IsHighSurrogate(unit) && i < text.size() && IsLowSurrogate(text[i])) {
    return FromSurrogates(unit, static_cast<char32_t>(text[i++]));
  }
  return unit;
}

std::string Utf16ToUtf8(std::wstring_view text) {
  return EncodeEach(text, [text](std::size_t& i, char* out) {
    const char32_t c = NextUtf16(text, i);
    return PutUtf8(IsSurrogate(c) || c > 0x10FFFF ? ReplacementCharacter : c, out);
  });
}

std::wstring DecodeUtf8Escaped(std::string_view bytes) {
  // At most one character a byte, written in place: every name of a list
  // is decoded, and ASCII takes one comparison a byte.
  std::wstring text(bytes.size(), L'\0');
  wchar_t* out = text.data();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      *out++ = static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeSequence(bytes, i, codePoint);
    if (length == 0) {
      *out++ = static_cast<wchar_t>(EscapeBase + lead);
      ++i;
    } else {
      *out++ = static_cast<wchar_t>(codePoint);
      i += length;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string EncodeUtf8Escaped(std::wstring_view text) {
  std::string bytes;
  AppendUtf8Escaped(text, bytes);
  return bytes;
}

void AppendUtf8Escaped(std::wstring_view text, std::string& bytes) {
  const std::size_t start = bytes.size();
  std::size_t ascii = 0;
  while (ascii < text.size() && static_cast<char32_t>(text[ascii]) < 0x80) ++ascii;
  // Room for the longest form of the rest, cut to length at the end.
  bytes.resize(start + ascii + (text.size() - ascii) * 4);
  char* out = bytes.data() + start;
  for (std::size_t i = 0; i < ascii; ++i) *out++ = static_cast<char>(text[i]);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    const auto c = static_cast<char32_t>(text[i]);
    if (IsEscape(c)) {
      *out++ = static_cast<char>(c - EscapeBase);  // an undecodable byte, kept
    } else {
      out = PutUtf8(IsSurrogate(c) || c > 0x10FFFF ? U'?' : c, out);
    }
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
}

}  // namespace hsum
