// version.h - the program's title, release and copyright texts.
#ifndef HSUM_CONSOLE_VERSION_H_
#define HSUM_CONSOLE_VERSION_H_

#include <string>

namespace hsum {

inline constexpr const wchar_t* AppTitle = L"Hulmer HSUM";

// "R" followed by the release date as YYYY.MMDD.
std::wstring VersionString();

// The title, a blank and VersionString().
std::wstring TitleVersionLine(const std::wstring& title);

std::wstring CopyrightNotice();

// The contact address that the usage text gives.
std::wstring ContactAddress();

}  // namespace hsum

#endif  // HSUM_CONSOLE_VERSION_H_
