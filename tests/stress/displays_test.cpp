// Private test displays started side by side, as a parallel run of the suite starts them.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "private_display.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Starter {
  pid_t pid = 0;
  int names = -1;  // the child writes its display's name here
  int hold = -1;   // the child keeps its display until this closes
};

// In a child process: a private display, opened the way the application opens it; its name
// goes to the parent, and the display stays up until the parent lets go. Answers the child's
// exit status.
int run_starter(int names, int hold) {
  testing_support::PrivateDisplay display;
  if (!display.ok()) return 2;
  GdkDisplay* opened = gdk_display_open(display.name().c_str());
  if (!opened) return 3;
  std::string line = display.name() + "\n";
  bool told = write(names, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(names);
  char c;
  while (read(hold, &c, 1) > 0) {
  }
  gdk_display_close(opened);
  return told ? 0 : 4;
}

std::string read_line(int fd, Clock::time_point deadline) {
  std::string line;
  char c = 0;
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace

// Each of many displays started at once gets a number of its own and takes a client.
TEST(StressDisplays, StartedSideBySideEachGetsItsOwn) {
  gchar* xvfb = g_find_program_in_path("Xvfb");
  g_free(xvfb);
  if (!xvfb) GTEST_SKIP() << "needs Xvfb";
  constexpr int kStarters = 8;
  std::vector<Starter> starters;
  for (int i = 0; i < kStarters; ++i) {
    int names[2], hold[2];
    ASSERT_EQ(pipe(names), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(names[0]);
      close(hold[1]);
      _exit(run_starter(names[1], hold[0]));
    }
    close(names[1]);
    close(hold[0]);
    starters.push_back({pid, names[0], hold[1]});
  }

  std::set<std::string> names;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  for (auto& starter : starters) {
    std::string name = read_line(starter.names, deadline);
    EXPECT_FALSE(name.empty()) << "a starter got no display";
    if (!name.empty()) {
      EXPECT_TRUE(names.insert(name).second) << name << " was given twice";
    }
  }
  for (auto& starter : starters) {
    close(starter.hold);
    close(starter.names);
  }
  for (auto& starter : starters) {
    int status = -1;
    while (waitpid(starter.pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Clock::now() >= deadline) {
      kill(starter.pid, SIGKILL);
      waitpid(starter.pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a starter ended with status " << status;
  }
}
