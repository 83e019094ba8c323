// names.cc - resolving a list's names.
#include "check/names.h"

#include "lists/listnames.h"
#include "platform/platform.h"
#include "run/filestream.h"

namespace hsum {

bool IsMissing(const std::wstring& path) {
  std::uint32_t attributes = 0;
  const std::uint32_t result = platform::GetPathAttributes(path, attributes);
  if (result == platform::eFileNotFound || result == platform::ePathNotFound) return true;
  // A link that leads nowhere is missing too, as md5sum sees it.
  constexpr std::uint32_t linkToNothing = platform::aReparsePoint | platform::aDevice;
  if (result != platform::eSuccess || (attributes & linkToNothing) != linkToNothing) return false;
  std::uint32_t errorCode = 0;
  return !OpenSharedRead(path, &errorCode) && platform::IsNotFound(errorCode);
}

std::optional<std::wstring> TMd5sumNames::Resolve(std::wstring name) const {
  return Md5sumNamePath(Base, std::move(name));
}

}  // namespace hsum
