// The engine's processes that this test process started, found through /proc.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace testing_support {

// The engine's web processes below this process; under the engine's sandbox, bubblewrap
// stands between them and it.
inline std::set<pid_t> engine_web_processes() {
  std::map<pid_t, pid_t> parent_of;
  std::set<pid_t> engines;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string number = entry.path().filename();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    pid_t pid = static_cast<pid_t>(std::stol(number));
    char state = 0;
    pid_t parent = 0;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> parent;
    parent_of[pid] = parent;
    // The kernel keeps 15 characters of a process name.
    if (line.substr(open + 1, close - open - 1) == std::string("WebKitWebProcess").substr(0, 15)) engines.insert(pid);
  }
  std::set<pid_t> found;
  for (pid_t pid : engines)
    for (pid_t up = parent_of[pid]; up > 1; up = parent_of[up])
      if (up == getpid()) {
        found.insert(pid);
        break;
      }
  return found;
}

}  // namespace testing_support
