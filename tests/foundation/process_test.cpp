// The built program as a process: its exit status when it cannot start and when its window
// is closed.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support.h"

using namespace foundation;

namespace {

// Fresh data folders for one run of the program.
struct ProgramDirs {
  ProgramDirs() {
    char pattern[] = "/tmp/varnelle-process-XXXXXX";
    root = g_mkdtemp(pattern);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      std::filesystem::create_directories(root + "/" + name);
      env.push_back({name, root + "/" + name});
    }
  }
  ~ProgramDirs() {
    std::error_code ignored;  // the program's helper processes may still be tidying up in there
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(FoundationProcess, NoDisplayEndsWithStatus101) {
  ProgramDirs dirs;
  auto env = dirs.env;
  env.push_back({"DISPLAY", std::nullopt});
  env.push_back({"WAYLAND_DISPLAY", std::nullopt});
  std::string err = dirs.root + "/stderr";
  Child program = spawn({VARNELLE_PROGRAM}, env, err);
  auto status = program.wait_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 101);
  std::string text = read_file(err);
  EXPECT_NE(text.find("could not run Varnelle: "), std::string::npos) << text;
  // The description follows on the same line.
  auto at = text.find("could not run Varnelle: ");
  if (at != std::string::npos) {
    EXPECT_GT(text.find('\n', at), at + 24) << text;
  }
}

TEST(FoundationProcess, ClosingTheWindowEndsWithStatus0) {
  if (!have("Xvfb") || !have("openbox") || !have("xdotool") || !have("xprop"))
    GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  PrivateDisplay display(true);
  ASSERT_TRUE(display.ok());
  ProgramDirs dirs;
  std::string err = dirs.root + "/stderr";
  Child program = spawn({VARNELLE_PROGRAM}, dirs.env, err);

  // The window is up once the window manager lists it under its title.
  std::string window;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (window.empty() && std::chrono::steady_clock::now() < deadline) {
    Ran found = run({"xdotool", "search", "--onlyvisible", "--name", "^Varnelle$"});
    if (found.status == 0) window = found.out.substr(0, found.out.find('\n'));
    else std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(window.empty()) << "no window titled Varnelle; stderr: " << read_file(err);
  // Let the window manager take the window over before asking it to close it.
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
  deadline = std::chrono::steady_clock::now() + 10s;
  bool managed = false;
  while (!managed && std::chrono::steady_clock::now() < deadline) {
    std::string list = run({"xprop", "-root", "_NET_CLIENT_LIST"}).out;
    while (!list.empty() && std::isspace(static_cast<unsigned char>(list.back()))) list.pop_back();
    list += ",";
    managed = list.find(std::string(hex) + ",") != std::string::npos;
    if (!managed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(managed) << hex;

  // The window manager's close: WM_DELETE_WINDOW, as a click on a frame's close button sends.
  if (have("wmctrl")) {
    EXPECT_EQ(run({"wmctrl", "-i", "-c", window}).status, 0);
  } else {
    EXPECT_EQ(run({"xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"}).status, 0);
  }
  auto status = program.wait_exit(15s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << read_file(err);
}
