#include "platform/CommandLine.h"

#include <sys/stat.h>

#include <string>

namespace platform {

bool IsPathArgument(std::string_view arg) {
  if (arg.empty() || arg.front() != '/') return false;
  const size_t second = arg.find('/', 1);
  if (second == std::string_view::npos) return false;
  // The first component is tested as it stands: stat follows links, and no separator or case
  // is translated, so "/Data" is not "/data".
  const std::string first(arg.substr(0, second));
  struct stat st {};
  return stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
