#pragma once
// Whether a path exists, and the creation of a folder with all its missing parents, reporting
// as the system's own calls do through the thread's last error.
#include <string_view>

namespace platform {

// True when something (file or folder) is at the path. False sets the last error: 2 when only
// the last component is missing, 3 when a parent is missing or is no folder, 123 when the name
// is too long; any other failure keeps its own code.
bool PathExists(std::string_view systemPath);

// Creates the folder and every missing parent. False with 183 when something is at the path
// already; otherwise false with the code of the step that failed (3 when a parent is no folder,
// 5 access denied, 123 a name too long).
bool CreateDirectoryTree(std::string_view systemPath);

}  // namespace platform
