// Launching with addresses: each resolved as typed text is and opened in a tab of its own;
// the program's options; and a second launch, which hands its addresses to the running one.
#include <algorithm>

#include "chrome_driver.h"
#include "desktop_support.h"

#include "app/command_line.h"
#include "app/startup.h"
#include "desktop/instance.h"

using namespace desktop;
using testing_support::pump_until;

namespace {

struct LaunchCase {
  std::string name;
  std::vector<std::string> arguments;  // "{host}" stands for the page server's host and port
  std::vector<std::string> loads;      // what page views are asked to load, in order
  std::vector<std::string> strip;      // the tab strip's labels once the pages have loaded
  int selected;
  std::string status;  // the status bar at the end; "" when it depends on a stalled load
};

std::string with_host(std::string text, const std::string& host) {
  for (auto at = text.find("{host}"); at != std::string::npos; at = text.find("{host}"))
    text.replace(at, 6, host);
  return text;
}

const char* const kRefusedScheme = "Only HTTP and HTTPS addresses can be opened.";
const char* const kRefusedCredentials = "Enter an address without a username or password.";

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchAddresses : public ::testing::TestWithParam<LaunchCase> {};

// A launch hands its addresses only to an instance that runs its own executable, and the
// first instance here is this test process; so a second launch of it is this test's binary
// started as the program (see main below).
const char* const kAsProgram = "VARNELLE_LAUNCH_TEST_AS_PROGRAM";

std::string own_executable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

Outcome launch_as_program(const std::vector<std::string>& arguments, Environment environment = {}) {
  environment.push_back({kAsProgram, "1"});
  return run_executable(own_executable(), arguments, environment);
}

// Fresh data folders for the process and the programs it starts.
struct FreshFolders {
  FreshFolders() {
    char pattern[] = "/tmp/varnelle-squat-XXXXXX";
    root = g_mkdtemp(pattern);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      std::filesystem::create_directories(root + "/" + name);
      g_setenv(name, (root + "/" + name).c_str(), TRUE);
    }
  }
  ~FreshFolders() {
    std::error_code ignored;  // the program's helper processes may still be tidying up in there
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

}  // namespace

// In-process, with a bus that cannot be reached: the program then runs alone, as it always can.
TEST_P(LaunchAddresses, OpenAsTypedInTabsOfTheirOwn) {
  const LaunchCase& c = GetParam();
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnelle-no-bus", TRUE);
  FixtureServer pages;
  serve_titles(pages);
  std::string host = host_of(pages);
  std::vector<std::string> arguments;
  for (const auto& argument : c.arguments) arguments.push_back(with_host(argument, host));
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));  // the recorder hooks a signal of this type
  chrome_testing::NavigationRecorder recorder;  // addresses away from the loopback stay unloaded
  Harness h(arguments);
  std::vector<std::string> loads;
  for (const auto& load : c.loads) loads.push_back(with_host(load, host));

  EXPECT_TRUE(wait_strip(h, Json(c.strip), c.selected)) << strip(h) << " selected " << selected(h);
  // Each tab's page view asks for its first load on its own, so two started side by side may
  // ask in either order; the tab strip above holds the order of the tabs.
  auto sorted = [](std::vector<std::string> uris) {
    std::sort(uris.begin(), uris.end());
    return uris;
  };
  std::vector<std::string> expected_loads = sorted(loads);
  EXPECT_TRUE(h.wait_until([&] { return sorted(recorder.uris()) == expected_loads; })) << Json(recorder.uris());
  if (!c.status.empty()) {
    EXPECT_TRUE(h.wait_js("document.querySelector('#status').textContent === " + Json(c.status).dump()))
        << text_of(h, "#status");
  }
  EXPECT_EQ(h.eval("return document.querySelector('#start').hidden;"), c.strip == std::vector<std::string>{"New Tab"} ? false : true);
  EXPECT_EQ(sorted(recorder.uris()), expected_loads) << "nothing more was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, LaunchAddresses,
    ::testing::Values(
        LaunchCase{"NoAddressStartsAsBefore", {}, {}, {"New Tab"}, 0, "Done"},
        LaunchCase{"EmptyTextsAreNoAddresses", {"", "   "}, {}, {"New Tab"}, 0, "Done"},
        LaunchCase{"OneAddress", {"http://{host}/one"}, {"http://{host}/one"}, {"Page one"}, 0, "Done"},
        LaunchCase{"LoopbackWithoutSchemeIsHttpTheLastSelected",
                   {"{host}/one", "{host}/two"},
                   {"http://{host}/one", "http://{host}/two"},
                   {"Page one", "Page two"},
                   1,
                   "Done"},
        LaunchCase{"OtherNamesGetHttps", {"varnelle.test/path"}, {"https://varnelle.test/path"}, {"varnelle.test"}, 0, ""},
        LaunchCase{"WordsAreSearched",
                   {"two words"},
                   {"https://www.google.com/search?q=two+words"},
                   {"www.google.com"},
                   0,
                   ""},
        LaunchCase{"RefusedAloneLeavesItsText", {"ftp://example.test/file"}, {}, {"New Tab"}, 0, kRefusedScheme},
        LaunchCase{"RefusedAmongOthersOpenNoTab",
                   {"mailto:someone@example.test", "http://{host}/one", "http://user:secret@{host}/two", "file:///etc"},
                   {"http://{host}/one"},
                   {"Page one"},
                   0,
                   std::string(kRefusedScheme) + " " + kRefusedCredentials}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

// Options print and end without a display; an unknown one is a usage error on standard error.
TEST(DesktopOptions, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out_starts, err_holds;
  } cases[] = {
      {{"--help"}, 0, "Usage: varnelle [OPTION…] [ADDRESS…]\n", ""},
      {{"-h", "http://127.0.0.1/"}, 0, "Usage: varnelle", ""},
      {{"--version"}, 0, "Varnelle 0.1.0\n", ""},
      {{"--bogus"}, 2, "", "unknown option --bogus\nUsage: varnelle"},
      {{"http://127.0.0.1/", "-x"}, 2, "", "unknown option -x\n"},
  };
  for (const auto& c : cases) {
    Outcome outcome = run_program(c.arguments, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    std::string shown = Json(c.arguments).dump();
    ASSERT_TRUE(outcome.status.has_value()) << shown;
    EXPECT_EQ(*outcome.status, c.status) << shown << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(c.out_starts)) << shown << ": " << outcome.out;
    if (c.out_starts.empty()) {
      EXPECT_EQ(outcome.out, "") << shown;
    }
    if (c.err_holds.empty()) {
      EXPECT_EQ(outcome.err, "") << shown;
    }
    else EXPECT_NE(outcome.err.find(c.err_holds), std::string::npos) << shown << ": " << outcome.err;
  }
}

// A second launch on the same data folder hands its addresses, or a request for a new tab, to
// the running instance and ends at once with status 0; another data folder is another instance.
TEST(DesktopInstance, ASecondLaunchOpensItsAddressesInTheFirst) {
  PrivateBus bus;
  Harness h;
  serve_titles(h.server());
  std::string id = shell::current_instance_id("org.varnelle.Browser");
  ASSERT_TRUE(bus.has_owner(id)) << id;

  Outcome second = launch_as_program({h.server().url("/one"), host_of(h.server()) + "/two", "ftp://example.test/"});
  ASSERT_TRUE(second.status.has_value()) << "the second launch did not end: " << second.err;
  EXPECT_EQ(*second.status, 0) << second.err;
  EXPECT_TRUE(wait_strip(h, Json({"Page one", "Page two"}), 1)) << strip(h);
  EXPECT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Only HTTP and HTTPS addresses can be opened.'"))
      << text_of(h, "#status");

  Outcome bare = launch_as_program({});
  ASSERT_TRUE(bare.status.has_value()) << bare.err;
  EXPECT_EQ(*bare.status, 0);
  EXPECT_TRUE(wait_strip(h, Json({"Page one", "Page two", "New Tab"}), 2)) << strip(h);
  EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));

  // The same folder reached by another path is the same instance; its address takes the
  // fresh tab that the bare launch opened.
  std::string data = g_getenv("XDG_DATA_HOME");
  std::filesystem::create_directory_symlink(data, data + "-link");
  Outcome linked = launch_as_program({h.server().url("/three")}, {{"XDG_DATA_HOME", data + "-link"}});
  std::filesystem::remove(data + "-link");
  ASSERT_TRUE(linked.status.has_value()) << linked.err;
  EXPECT_EQ(*linked.status, 0);
  EXPECT_TRUE(wait_strip(h, Json({"Page one", "Page two", "Page three"}), 2)) << strip(h);

  // Another data folder: the program runs on its own, under an id of its own.
  char pattern[] = "/tmp/varnelle-other-XXXXXX";
  std::string other = g_mkdtemp(pattern);
  gchar* default_dir = g_build_filename(g_get_home_dir(), ".local", "share", nullptr);
  std::string other_id = shell::instance_id("org.varnelle.Browser", other, default_dir);
  g_free(default_dir);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", other.c_str(), TRUE);
  const char* argv[] = {VARNELLE_PROGRAM, nullptr};
  GSubprocess* alone = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
  g_object_unref(launcher);
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(h.wait_until([&] { return bus.has_owner(other_id); }, 30s)) << other_id;
  EXPECT_FALSE(g_subprocess_get_identifier(alone) == nullptr) << "it went on running";
  g_subprocess_force_exit(alone);
  g_subprocess_wait(alone, nullptr, nullptr);
  g_object_unref(alone);
  EXPECT_EQ(strip(h).size(), 3u) << "nothing reached the first instance";
  std::error_code ignored;
  std::filesystem::remove_all(other, ignored);
}

// A process that takes the instance's name before the program does is no instance of it: a
// launch gives it nothing, says so on standard error and opens its addresses itself.
TEST(DesktopInstance, ANameSquatterIsGivenNoAddresses) {
  PrivateBus bus;
  FreshFolders folders;
  FixtureServer pages;
  serve_titles(pages);
  std::string id = shell::current_instance_id("org.varnelle.Browser");
  // The squatter answers the instance's action as the program would and keeps what it is given.
  std::vector<std::string> received;
  GApplication* squatter = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* launch = g_simple_action_new("launch", G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(launch, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
    const gchar** texts = g_variant_get_strv(parameter, nullptr);
    for (const gchar** text = texts; *text; ++text) static_cast<std::vector<std::string>*>(data)->emplace_back(*text);
    g_free(texts);
  }), &received);
  g_action_map_add_action(G_ACTION_MAP(squatter), G_ACTION(launch));
  g_object_unref(launch);
  ASSERT_TRUE(g_application_register(squatter, nullptr, nullptr));
  ASSERT_TRUE(bus.has_owner(id)) << id;

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
  std::string address = pages.url("/one");
  const char* argv[] = {VARNELLE_PROGRAM, address.c_str(), nullptr};
  GSubprocess* program = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
  g_object_unref(launcher);
  ASSERT_NE(program, nullptr);
  bool ended = false;
  g_subprocess_wait_async(program, nullptr, +[](GObject*, GAsyncResult*, gpointer ended) { *static_cast<bool*>(ended) = true; },
                          &ended);
  EXPECT_TRUE(pump_until([&] { return pages.hits("/one") > 0 || ended; }, 45s)) << "the program neither loaded nor ended";
  pump_until([] { return false; }, 200ms);  // an activation already on its way arrives meanwhile
  EXPECT_EQ(Json(received), Json::array()) << "the squatter was handed the launch";
  EXPECT_GT(pages.hits("/one"), 0) << "the program did not open its address itself";
  EXPECT_FALSE(ended) << "the program ended instead of running on its own";

  g_subprocess_send_signal(program, SIGTERM);
  pump_until([&] { return ended; }, 10s);
  if (!ended) g_subprocess_force_exit(program);
  pump_until([&] { return ended; }, 10s);
  GInputStream* err = g_subprocess_get_stderr_pipe(program);
  std::string text;
  char buffer[4096];
  for (int reads = 0; reads < 256; ++reads) {
    gssize got = g_input_stream_read(err, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_NE(text.find("Varnelle: process " + std::to_string(getpid()) + " " + own_executable() + " holds the instance name " +
                      id + " and is not this program; running on its own\n"),
            std::string::npos)
      << text;
  g_object_unref(program);
  g_object_unref(squatter);
}

// This test's binary runs its tests, or with kAsProgram set stands in for the program: it
// builds the application from its command line's addresses and runs it.
int main(int argc, char** argv) {
  if (g_getenv(kAsProgram)) {
    auto line = varnelle::parse_command_line(argc, argv);
    auto app = varnelle::app_builder(std::move(line.addresses)).build();
    return app ? app.value()->run() : 101;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
