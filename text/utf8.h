// utf8.h - UTF-8 encoding and decoding, the same in every build.
//
// UTF-8 is the encoding of POSIX's file names and console, of md5sum's lists on
// every platform, and of lists read from UTF-16. The codec makes no system call,
// so that the platform layer and the list reader share it and the tests check
// both platforms' text forms in every build.
//
// A std::wstring holds text in one of two forms: UTF-16 (Windows), or one code
// point per wchar_t (POSIX). POSIX file names are bytes: in the code-point form,
// every byte that is not part of valid UTF-8 (0x80 to 0xFF) becomes its escape,
// U+DC00 + byte, which encodes back to that same byte, so that any file can be
// found, opened and named exactly.
//
// The text/ folder holds text work without system calls: this codec and the
// text pool (textpool.h).
#ifndef HSUM_TEXT_UTF8_H_
#define HSUM_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace hsum {

// The halves of a UTF-16 surrogate pair.
constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character that a UTF-16 surrogate pair stands for.
constexpr char32_t FromSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends the one to four bytes of a code point up to U+10FFFF. A surrogate
// gets the three bytes of its value, which no UTF-8 reader accepts: callers
// that must not write one replace it first.
void AppendUtf8(char32_t codePoint, std::string& bytes);

// The character of UTF-16 text at i, a surrogate pair taken as one, and moves
// i past it. A surrogate without its other half comes as itself.
char32_t NextUtf16(std::wstring_view text, std::size_t& i);

// UTF-16 text as UTF-8, a lone surrogate as U+FFFD, as the system's own
// conversion (WideCharToMultiByte) writes it.
std::string Utf16ToUtf8(std::wstring_view text);

// Text in the code-point form: needs a wchar_t of 32 bits, as POSIX has.

// UTF-8 bytes as code points, every byte that is not part of a well-formed
// sequence (one cut short, an overlong form, an encoded surrogate, a value
// above U+10FFFF) becoming its escape.
std::wstring DecodeUtf8Escaped(std::string_view bytes);

// The inverse: code points as UTF-8, each escape (U+DC80 to U+DCFF) as its
// byte again. Any other surrogate, and a value above U+10FFFF, has no UTF-8
// form and becomes "?".
std::string EncodeUtf8Escaped(std::wstring_view text);

// The same, appended to bytes: the console's lines go through here, and
// their ASCII a unit at a time with no buffer of their own.
void AppendUtf8Escaped(std::wstring_view text, std::string& bytes);

}  // namespace hsum

#endif  // HSUM_TEXT_UTF8_H_
