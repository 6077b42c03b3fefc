// Network share paths ("\\host\share\...") as folders of this machine.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "\\host\share\a\b" (back or forward slashes) is "<shareRoot>/host/share/a/b":
// the share root is where the operator mounts the hosts' shares. Empty when
// the root is empty, the text is not a share path (two leading slashes, a
// host and a share), or a part is empty, "." or "..", so that no path leaves
// the root. A trailing slash is kept.
std::string sharePath(std::string_view uncPath, std::string_view shareRoot);

} // namespace platform
