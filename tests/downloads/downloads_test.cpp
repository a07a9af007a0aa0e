// Downloads from page views through the real program: where the files land and under which
// names, what the status bar says while they run and when they end, what a page cannot do
// without the user, and the Downloads panel.
#include "two_runs.h"
#include "downloads_support.h"
#include "features_support.h"
#include "downloads/download_names.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace downloads_testing;
using features::load;
using features::text_of;
using testing_support::PrivateDisplay;

namespace {

constexpr const char* kPage = "page-1";

std::string anchor(const std::string& id, const std::string& href, const std::string& attributes = "") {
  return "<p><a id=\"" + id + "\" href=\"" + href + "\" " + attributes + ">" + id + "</a></p>";
}

// Shows a page in the first tab, typed into the address bar as a user would.
void show_page(Harness& h, const std::string& body, const std::string& title = "Links") {
  h.server().route("/" + title, [=](auto&, auto&) { return Response{200, "text/html", testing_support::page(title, body)}; });
  ASSERT_TRUE(load(h, h.server().url("/" + title), title + " - Wanderpane"));
}

// The user's click on a link of the page.
void click(Harness& h, const std::string& id) {
  user_pressed(h, kPage);
  h.eval(kPage, "document.getElementById(" + Json(id).dump() + ").click();");
}

std::string status(Harness& h) { return text_of(h, "#status"); }

// The permissions a new file of this process gets.
fs::perms usual_permissions() {
  std::ifstream in("/proc/self/status");
  std::string line;
  unsigned mask = 022;
  while (std::getline(in, line))
    if (line.starts_with("Umask:")) mask = std::stoul(line.substr(6), nullptr, 8);
  return static_cast<fs::perms>(0666 & ~mask);
}

bool wait_status(Harness& h, const std::string& text, std::chrono::milliseconds timeout = 15s) {
  return h.wait_js("document.querySelector('#status').textContent === " + Json(text).dump(), timeout);
}

bool wait_status_prefix(Harness& h, const std::string& prefix) {
  return h.wait_js("document.querySelector('#status').textContent.startsWith(" + Json(prefix).dump() + ")");
}

// The download folder of every test here: set in the user's XDG settings, not yet made.
std::string use_folder(Harness& h, const PrivateHome& home) {
  std::string folder = home.path() + "/Fetched";
  set_xdg_download_dir(h, folder);
  return folder;
}

// Files whose name marks them as partial downloads.
std::set<std::string> partial_files(const std::string& folder) {
  std::set<std::string> partial;
  for (const auto& name : files_in(folder))
    if (name.ends_with(".part") || name.ends_with(".wkdownload")) partial.insert(name);
  return partial;
}

// Every file under a folder, with its path relative to it; the session bus that the desktop
// libraries may start keeps its address in ~/.dbus, which is not ours to check.
std::set<std::string> tree(const std::string& folder) {
  std::set<std::string> paths;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    std::string path = fs::relative(entry.path(), folder).string();
    if (!path.starts_with(".dbus")) paths.insert(path);
  }
  return paths;
}

void toggle_panel_by_key(Harness& h) {
  h.eval("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'j', ctrlKey: true, bubbles: true, cancelable: true}));");
}

// The panel's entries, newest first: name, detail line and the labels of its buttons, with
// "(Label)" for a disabled one.
Json panel_entries(Harness& h) {
  return h.eval(R"js(
    return [...document.querySelectorAll('#downloads-list .download-item')].map((item) => ({
      name: item.querySelector('.download-name').textContent,
      detail: item.querySelector('.download-detail').textContent,
      buttons: [...item.querySelectorAll('button')].map((b) => b.disabled ? `(${b.textContent})` : b.textContent),
    }));
  )js");
}

Json download_command(Harness& h, int id, const std::string& action) {
  return h.invoke("download", {{"id", id}, {"action", action}});
}

// The centre of an element of the page in screen pixels.
std::pair<int, int> page_point(Harness& h, const std::string& selector) {
  Json r = h.eval(kPage, "const r = document.querySelector(" + Json(selector).dump() +
                             ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
  GtkAllocation view = h.allocation(kPage);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  return {x + view.x + r[0].get<int>(), y + view.y + r[1].get<int>()};
}

// What the chrome shows, read at once: the tab strip's labels, the caption, the address field,
// the status bar, which of its own pages is in view and whether the page view is.
Json chrome_view(Harness& h) {
  Json view = h.eval(R"js(
    return {
      tabs: [...document.querySelectorAll('#tabs .tab-select span')].map((s) => s.textContent),
      caption: document.querySelector('#caption-title').textContent,
      address: document.querySelector('#address').value,
      status: document.querySelector('#status').textContent,
      start: !document.querySelector('#start').hidden,
      error: !document.querySelector('#error').hidden,
    };
  )js");
  view["page"] = h.visible(kPage);
  return view;
}

// A load the user asked for turned out to be the file `name`: once the chrome has had the time
// in which it ends a load that the page never takes up, the tab still shows what it showed
// before, `before` (the same reading taken then), with the status bar telling the download; the
// file's address is in neither the history nor the session.
void expect_page_kept(Harness& h, const std::string& file_url, const std::string& name, Json before) {
  ASSERT_TRUE(wait_status(h, "Downloaded " + name)) << status(h);
  h.pump(2500ms);  // four polls of the page's state
  before["status"] = "Downloaded " + name;
  EXPECT_EQ(chrome_view(h), before);
  Json stored = h.eval("return [localStorage.getItem('history'), localStorage.getItem('session')];");
  for (const Json& record : stored)
    EXPECT_EQ(record.dump().find(file_url), std::string::npos) << record;
}

// Serves `name` (at /<name>) as `size` bytes held after their first tenth, shows a link to it
// and clicks that; answers whether the status bar came to show the download at 10%.
bool download_held_at_a_tenth(Harness& h, DownloadServer& server, const std::string& name, std::size_t size) {
  Body body = attachment(name, bytes(size), "application/octet-stream");
  body.held_after = size / 10;
  server.serve("/" + name, body);
  show_page(h, anchor(name, server.url("/" + name)));
  click(h, name);
  return wait_status(h, "Downloading " + name + "… 10%");
}

// How a test's run of the program starts.
struct Start {
  bool own_display = false;     // for real input and native menus
  bool download_folder = true;  // the user's XDG download folder set to ~/Fetched, not yet made
};

// Every test has a home folder of its own and a loopback server for the files; it starts its
// run of the program (with fresh data folders) once what must come first is in place.
class Downloads : public ::testing::Test {
 protected:
  Harness& start(Start how = {}) {
    if (how.own_display) display_.emplace();
    Harness& h = run_.emplace();
    if (how.download_folder) folder = use_folder(h, home);
    return h;
  }
  // Ends the run as the user quits the program.
  void quit() { run_.reset(); }

  PrivateHome home;
  DownloadServer files;
  std::string folder;  // the download folder, once start() has set it

 private:
  std::optional<PrivateDisplay> display_;
  std::optional<Harness> run_;
};

}  // namespace

// A click on a link to an attachment: the file lands in the user's download folder, made for
// it, and the status bar says so; nothing else is written anywhere in the home folder.
TEST_F(Downloads, AttachmentFromAClickLandsInTheDownloadFolder) {
  Harness& h = start();
  files.serve("/report", attachment("report.pdf", "the report", "application/pdf"));
  show_page(h, anchor("report", files.url("/report")));
  click(h, "report");
  ASSERT_TRUE(wait_status(h, "Downloaded report.pdf")) << status(h);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"report.pdf"});
  EXPECT_EQ(contents(folder + "/report.pdf"), "the report");
  EXPECT_EQ(fs::status(folder + "/report.pdf").permissions(), usual_permissions());
  EXPECT_EQ(tree(home.path()), (std::set<std::string>{"Fetched", "Fetched/report.pdf"}));
  // The page stays where it was, and the tab follows where it goes next.
  EXPECT_EQ(h.eval(kPage, "return document.title;"), "Links");
  h.eval(kPage, "history.pushState(null, '', '/Links/next');");
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').value === " + Json(h.server().url("/Links/next")).dump()))
      << text_of(h, "#address");
}

// An address the user typed into the chrome that turns out to be a file is the user's own
// request, on a tab's first load and on a later one alike. The tab goes on showing what it
// showed: the start page of the new tab, then the page.
TEST_F(Downloads, AnAddressTypedIntoTheChromeThatIsAFileDownloads) {
  Harness& h = start();
  files.serve("/first", attachment("first.pdf", "first", "application/pdf"));
  files.serve("/later", attachment("later.pdf", "later", "application/pdf"));
  for (const char* path : {"/first", "/later"}) {
    SCOPED_TRACE(path);
    Json before = chrome_view(h);
    h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " +
           Json(files.url(path)).dump() + "; document.querySelector('#address-form').requestSubmit();");
    std::string name = std::string(path).substr(1) + ".pdf";
    expect_page_kept(h, files.url(path), name, before);
    if (std::string(path) == "/first") show_page(h, "<p>A page between the two</p>");
  }
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"first.pdf", "later.pdf"}));
  EXPECT_EQ(h.eval(kPage, "return document.title;"), "Links");
}

// The program launched with the address of a file saves it, and its first tab shows the start
// page, as at any start.
TEST_F(Downloads, ALaunchedAddressThatIsAFileDownloads) {
  Body body = attachment("launched.pdf", "launched", "application/pdf");
  body.held_whole = true;  // until the download folder is set
  files.serve("/launched", body);
  Harness h({files.url("/launched")});
  use_folder(h, home);
  ASSERT_TRUE(h.wait_until([&] { return files.holding("/launched"); }));
  Json before = {{"tabs", {"New Tab"}}, {"caption", "Wanderpane"}, {"address", ""}, {"status", ""},
                 {"start", true},       {"error", false},          {"page", false}};
  files.finish("/launched");
  expect_page_kept(h, files.url("/launched"), "launched.pdf", before);
  EXPECT_EQ(files_in(home.path() + "/Fetched"), std::set<std::string>{"launched.pdf"});
}

// The user's real click, as the display delivers it to the page view, lets the download start;
// once that second has passed, the page's own scripted click on a download link is blocked.
TEST_F(Downloads, ARealClickDownloadsAndTheGestureDoesNotLast) {
  Harness& h = start({.own_display = true});
  files.serve("/report", attachment("report.pdf", "the report", "application/pdf"));
  files.serve("/later", attachment("later.pdf", "later", "application/pdf"));
  show_page(h, anchor("report", files.url("/report"), "style=\"display:block;width:300px;height:120px\"") +
                   anchor("later", files.url("/later")));
  ASSERT_TRUE(h.wait_until([&] { return h.visible(kPage) && h.allocation(kPage).width > 300; }));
  auto [x, y] = page_point(h, "#report");
  ASSERT_TRUE(features::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
  ASSERT_TRUE(wait_status(h, "Downloaded report.pdf")) << status(h);
  EXPECT_EQ(contents(folder + "/report.pdf"), "the report");

  shell::ViewRef view = h.app().find(kPage);
  ASSERT_TRUE(h.wait_until([&] { return !view->input().gesture_within(std::chrono::seconds(1)); }, 5s));
  run_as_page(h, kPage, "document.getElementById('later').click();");
  ASSERT_TRUE(wait_status(h, "Wanderpane blocked a download from 127.0.0.1.")) << status(h);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"report.pdf"});
}

// Where downloads go: the XDG download folder, made when missing; ~/Downloads when none is
// set, or when it is set to the home folder itself (the XDG way of switching it off).
TEST_F(Downloads, TheDownloadFolderFollowsTheUsersSettings) {
  Harness& h = start({.download_folder = false});
  struct Case {
    std::optional<std::string> setting;  // no user-dirs.dirs at all when unset
    std::string folder;
  };
  // First the fresh account, which has no settings file at all.
  const std::vector<Case> cases = {
      {std::nullopt, home.path() + "/Downloads"},
      {"$HOME/Fetched/deep", home.path() + "/Fetched/deep"},
      {home.path() + "/Absolute", home.path() + "/Absolute"},
      {"$HOME/", home.path() + "/Downloads"},
  };
  std::string links;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string name = "case" + std::to_string(i);
    files.serve("/" + name, attachment(name + ".txt", "data of " + name));
    links += anchor(name, files.url("/" + name));
  }
  show_page(h, links);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string name = "case" + std::to_string(i);
    SCOPED_TRACE(c.setting.value_or("(none)"));
    if (c.setting) set_xdg_download_dir(h, *c.setting);
    click(h, name);
    ASSERT_TRUE(wait_status(h, "Downloaded " + name + ".txt")) << status(h);
    EXPECT_EQ(contents(c.folder + "/" + name + ".txt"), "data of " + name);
  }
  EXPECT_EQ(tree(home.path()), (std::set<std::string>{"Absolute", "Absolute/case2.txt", "Downloads", "Downloads/case0.txt",
                                                      "Downloads/case3.txt", "Fetched", "Fetched/deep",
                                                      "Fetched/deep/case1.txt"}));
}

// A download folder that cannot be made fails the download with the reason, writing nothing.
TEST_F(Downloads, AFolderThatCannotBeMadeFailsTheDownload) {
  Harness& h = start({.download_folder = false});
  std::string blocker = home.path() + "/Blocked";
  std::ofstream(blocker) << "a file, not a folder";
  set_xdg_download_dir(h, blocker + "/Downloads");
  files.serve("/report", attachment("report.txt", "the report"));
  show_page(h, anchor("report", files.url("/report")));
  click(h, "report");
  ASSERT_TRUE(wait_status_prefix(h, "Download of report.txt failed. The download folder " + blocker +
                                        "/Downloads cannot be created: "))
      << status(h);
  EXPECT_EQ(tree(home.path()), std::set<std::string>{"Blocked"});
  EXPECT_EQ(contents(blocker), "a file, not a folder");
}

// A download never replaces a file: not one the user has, nor one that finished first, nor one
// that another download of the same name writes at the same time.
TEST_F(Downloads, ANameThatIsTakenGetsTheNextNumber) {
  Harness& h = start();
  fs::create_directories(folder);
  std::ofstream(folder + "/notes.txt") << "my own notes";
  std::ofstream(folder + "/data.tar.gz") << "my archive";
  files.serve("/notes", attachment("notes.txt", "new notes"));
  files.serve("/archive", attachment("data.tar.gz", "new archive", "application/gzip"));
  // Held past the first kilobyte, which the engine reads before it decides on a response.
  Body first = attachment("same.txt", "first " + bytes(3000));
  first.held_after = 2000;
  Body second = attachment("same.txt", "second " + bytes(3000));
  second.held_after = 2000;
  files.serve("/first", first);
  files.serve("/second", second);
  record_downloads(h);
  show_page(h, anchor("notes", files.url("/notes")) + anchor("archive", files.url("/archive")) +
                   anchor("first", files.url("/first")) + anchor("second", files.url("/second")));

  click(h, "notes");
  ASSERT_TRUE(wait_status(h, "Downloaded notes (1).txt")) << status(h);
  click(h, "notes");
  ASSERT_TRUE(wait_status(h, "Downloaded notes (2).txt")) << status(h);
  click(h, "archive");
  ASSERT_TRUE(wait_status(h, "Downloaded data (1).tar.gz")) << status(h);
  // Both run at once under the same name; the one that finishes first takes it.
  // A click replaces a navigation that has no answer yet: each one waits for the last to start.
  const std::string running_same = "events.filter(e => e.name === 'same.txt' && e.state === 'running').length";
  click(h, "first");
  ASSERT_TRUE(wait_events(h, running_same + " === 1"));
  click(h, "second");
  ASSERT_TRUE(wait_events(h, running_same + " === 2"));
  // The other's progress can take the status bar back at once: the events tell each end.
  const std::string done = "events.some(e => e.state === 'done' && e.name === ";
  files.finish("/second");
  ASSERT_TRUE(wait_events(h, done + "'same.txt')")) << download_events(h).dump();
  files.finish("/first");
  ASSERT_TRUE(wait_events(h, done + "'same (1).txt')")) << download_events(h).dump();

  EXPECT_EQ(files_in(folder), (std::set<std::string>{"notes.txt", "notes (1).txt", "notes (2).txt", "data.tar.gz",
                                                      "data (1).tar.gz", "same.txt", "same (1).txt"}));
  EXPECT_EQ(contents(folder + "/notes.txt"), "my own notes");
  EXPECT_EQ(contents(folder + "/notes (1).txt"), "new notes");
  EXPECT_EQ(contents(folder + "/notes (2).txt"), "new notes");
  EXPECT_EQ(contents(folder + "/data.tar.gz"), "my archive");
  EXPECT_EQ(contents(folder + "/data (1).tar.gz"), "new archive");
  EXPECT_EQ(contents(folder + "/same.txt"), "second " + bytes(3000));
  EXPECT_EQ(contents(folder + "/same (1).txt"), "first " + bytes(3000));
}

// Names a server suggests are reduced to plain names inside the download folder, and the
// panel shows them as text.
TEST_F(Downloads, HostileSuggestedNamesStayInsideTheFolder) {
  Harness& h = start();
  const std::string long_name = std::string(300, 'a') + ".txt";
  std::string long_accents;
  for (int i = 0; i < 200; ++i) long_accents += "\xc3\xa9";  // é, two bytes each
  struct Case {
    std::string disposition;
    std::string saved;
  };
  const std::vector<Case> cases = {
      {"attachment; filename=\"../../.bashrc\"", "bashrc"},
      {"attachment; filename=\"/etc/passwd\"", "passwd"},
      {"attachment; filename=\"..\\\\..\\\\boot.ini\"", "boot.ini"},
      {"attachment; filename*=UTF-8''..%2F..%2F.profile", "profile"},
      {"attachment; filename*=UTF-8''bad%01%1B%7Fname.txt", "bad___name.txt"},
      {"attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", "invoice_fdp.exe"},
      {"attachment; filename=\"...\"", "download"},
      {"attachment; filename=\"" + long_name + "\"", std::string(251, 'a') + ".txt"},
      {"attachment; filename*=UTF-8''" + std::string(200 * 0, 'x') + [&] {
         std::string escaped;
         for (int i = 0; i < 200; ++i) escaped += "%C3%A9";
         return escaped;
       }() + ".txt", long_accents.substr(0, 250) + ".txt"},
      // Markup in a name is spelt out, never read as markup.
      {"attachment; filename=\"R&amp;D &#60;b&#62;notes.txt\"", "R&amp;D &#60;b&#62;notes.txt"},
  };
  std::string links;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string path = "/name" + std::to_string(i);
    Body body;
    body.disposition = cases[i].disposition;
    body.data = "body " + std::to_string(i);
    files.serve(path, body);
    links += anchor("name" + std::to_string(i), files.url(path));
  }
  show_page(h, links);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].disposition);
    click(h, "name" + std::to_string(i));
    ASSERT_TRUE(wait_status(h, "Downloaded " + cases[i].saved)) << status(h) << testing::PrintToString(files_in(folder));
    EXPECT_LE(cases[i].saved.size(), 255u);
    EXPECT_EQ(contents(folder + "/" + cases[i].saved), "body " + std::to_string(i));
  }
  std::set<std::string> expected = {"Fetched"};
  for (const auto& c : cases) expected.insert("Fetched/" + c.saved);
  EXPECT_EQ(tree(home.path()), expected);

  toggle_panel_by_key(h);
  ASSERT_TRUE(h.wait_js("!document.querySelector('#downloads-panel').hidden"));
  Json entries = panel_entries(h);
  ASSERT_EQ(entries.size(), cases.size());
  EXPECT_EQ(entries[0]["name"], cases.back().saved);
  EXPECT_EQ(h.eval("return document.querySelectorAll('#downloads-list b').length;"), 0);
}

// While it runs the status bar shows the share when the size is known and the bytes otherwise;
// the data goes to a hidden partial file, and only the whole file takes the real name.
TEST_F(Downloads, ProgressWhileItRunsThenTheWholeFile) {
  Harness& h = start();
  struct Case {
    std::string name;
    bool known_length;
    std::size_t size, held_after;
    std::string running;  // the status text while held
  };
  const std::vector<Case> cases = {
      {"sized.bin", true, 400000, 100000, "Downloading sized.bin… 25%"},
      {"streamed.bin", false, 40000, 3000, "Downloading streamed.bin… 2.9 KB"},
  };
  std::string links;
  for (const auto& c : cases) {
    Body body = attachment(c.name, bytes(c.size), "application/octet-stream");
    body.known_length = c.known_length;
    body.held_after = c.held_after;
    files.serve("/" + c.name, body);
    links += anchor(c.name, files.url("/" + c.name));
  }
  show_page(h, links);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(h, c.name);
    ASSERT_TRUE(wait_status(h, c.running)) << status(h);
    EXPECT_FALSE(fs::exists(folder + "/" + c.name));
    EXPECT_FALSE(partial_files(folder).empty());
    for (const auto& name : partial_files(folder)) EXPECT_TRUE(name.starts_with(".")) << name;
    files.finish("/" + c.name);
    ASSERT_TRUE(wait_status(h, "Downloaded " + c.name)) << status(h);
    EXPECT_EQ(contents(folder + "/" + c.name), bytes(c.size));
    EXPECT_EQ(partial_files(folder), std::set<std::string>{});
  }
}

// A body that breaks off mid-way: the status bar gives the cause, and nothing is left under
// the real name or any other.
TEST_F(Downloads, ABodyThatBreaksOffLeavesNoFile) {
  Harness& h = start();
  ASSERT_TRUE(download_held_at_a_tenth(h, files, "broken.bin", 200000)) << status(h);
  files.break_off("/broken.bin");
  ASSERT_TRUE(wait_status_prefix(h, "Download of broken.bin failed. The transfer broke off: ")) << status(h);
  EXPECT_TRUE(h.wait_until([&] { return files_in(folder).empty(); })) << testing::PrintToString(files_in(folder));
}

// Without the user's click or key in the page view, a page starts no download: not by a hidden
// frame, a scripted click on a download link (to its own server, a blob or a data address), nor
// by going to a type the engine cannot show. Nothing is written, not even the folder.
TEST_F(Downloads, APageCannotDownloadWithoutTheUser) {
  Harness& h = start();
  files.serve("/hidden", attachment("hidden.txt", "hidden"));
  files.serve("/scripted", attachment("scripted.txt", "scripted"));
  Body unknown;
  unknown.content_type = "application/x-unknown-type";
  unknown.data = "unknown";
  files.serve("/unknown", unknown);
  record_downloads(h);
  show_page(h, "<p>Nothing to see</p>");
  // One attempt at a time: a page's navigations in one turn replace each other.
  const std::vector<std::string> attempts = {
      "const frame = document.createElement('iframe'); frame.style.display = 'none'; frame.src = " +
          Json(files.url("/hidden")).dump() + "; document.body.appendChild(frame);",
      "const a = document.createElement('a'); a.href = " + Json(files.url("/scripted")).dump() +
          "; a.download = 'scripted.txt'; document.body.appendChild(a); a.click();",
      "const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['blob']));"
      " a.download = 'blob.txt'; document.body.appendChild(a); a.click();",
      "const a = document.createElement('a'); a.href = 'data:text/plain,data'; a.download = 'data.txt';"
      " document.body.appendChild(a); a.click();",
      "location.href = " + Json(files.url("/unknown")).dump() + ";",
  };
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(attempts[i]);
    h.eval(kPage, attempts[i]);
    ASSERT_TRUE(wait_events(h, "events.filter(e => e.state === 'blocked').length === " + std::to_string(i + 1)))
        << download_events(h).dump();
  }
  EXPECT_EQ(status(h), "Wanderpane blocked a download from 127.0.0.1.");
  for (const auto& event : download_events(h)) {
    EXPECT_EQ(event["state"], "blocked");
    EXPECT_EQ(event["host"], "127.0.0.1");
  }
  h.pump(300ms);
  EXPECT_EQ(tree(home.path()), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(h.eval(kPage, "return document.title;"), "Links");
}

// A response that comes long after the user's click (a slow server, through a redirect) still
// answers that click; a script's own navigation to it later does not.
TEST_F(Downloads, ASlowAnswerToTheUsersClickStillDownloads) {
  Harness& h = start();
  Body redirect;
  redirect.redirect_to = "/slow";
  files.serve("/go", redirect);
  Body slow = attachment("slow.txt", "slow body");
  slow.held_whole = true;
  files.serve("/slow", slow);
  record_downloads(h);
  show_page(h, anchor("go", files.url("/go")));
  click(h, "go");
  ASSERT_TRUE(h.wait_until([&] { return files.holding("/slow"); }));
  shell::ViewRef view = h.app().find(kPage);
  ASSERT_TRUE(h.wait_until([&] { return !view->input().gesture_within(std::chrono::seconds(1)); }, 5s));
  files.finish("/slow");
  ASSERT_TRUE(wait_status(h, "Downloaded slow.txt")) << status(h);
  EXPECT_EQ(contents(folder + "/slow.txt"), "slow body");

  // The same, started by the page itself after the click's second has passed.
  run_as_page(h, kPage, "location.href = " + Json(files.url("/go")).dump() + ";");
  ASSERT_TRUE(h.wait_until([&] { return files.holding("/slow"); }));
  files.finish("/slow");
  ASSERT_TRUE(wait_status(h, "Wanderpane blocked a download from 127.0.0.1.")) << status(h);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"slow.txt"});
}

// "Export" links that the page made for its own data (blob: and data: addresses) download with
// the name the link gives; the same addresses without the download attribute open nothing.
TEST_F(Downloads, DownloadLinksToAddressesThePageMade) {
  Harness& h = start();
  show_page(h, anchor("blob", "#", "download=\"export.csv\"") + anchor("data", "data:text/plain,hello%20there", "download=\"note.txt\"") +
                   anchor("plain-blob", "#") + anchor("plain-data", "data:text/html,<title>Elsewhere</title>") +
                   "<script>const made = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'], {type: 'text/csv'}));"
                   "document.getElementById('blob').href = made; document.getElementById('plain-blob').href = made;</script>");
  click(h, "blob");
  ASSERT_TRUE(wait_status(h, "Downloaded export.csv")) << status(h);
  click(h, "data");
  ASSERT_TRUE(wait_status(h, "Downloaded note.txt")) << status(h);
  EXPECT_EQ(contents(folder + "/export.csv"), "a,b\n1,2\n");
  EXPECT_EQ(contents(folder + "/note.txt"), "hello there");

  std::string page_url = h.eval(kPage, "return location.href;");
  for (const char* id : {"plain-blob", "plain-data"}) {
    click(h, id);
    h.pump(500ms);
    EXPECT_EQ(h.eval(kPage, "return [location.href, document.title];"), Json::array({page_url, "Links"})) << id;
  }
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"export.csv", "note.txt"}));
}

// Closing the tab that started a download does not stop it.
TEST_F(Downloads, ClosingTheTabKeepsTheDownload) {
  Harness& h = start();
  ASSERT_TRUE(download_held_at_a_tenth(h, files, "kept.bin", 100000)) << status(h);
  features::click(h, "#tabs .tab.active .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return h.app().find(kPage) == nullptr; }));
  files.finish("/kept.bin");
  ASSERT_TRUE(wait_status(h, "Downloaded kept.bin")) << status(h);
  EXPECT_EQ(contents(folder + "/kept.bin"), bytes(100000));
}

// Quitting while a download runs cancels it and removes its partial file.
TEST_F(Downloads, QuittingCancelsAndRemovesThePartialFile) {
  Harness& h = start();
  ASSERT_TRUE(download_held_at_a_tenth(h, files, "unfinished.bin", 100000)) << status(h);
  ASSERT_FALSE(partial_files(folder).empty());
  quit();
  EXPECT_EQ(files_in(folder), std::set<std::string>{});
}

// A run that ended all at once while a download ran leaves its hidden partial file; the next
// start removes it, and only what that run made: a file of the same look stays.
TEST_F(Downloads, AKilledRunsPartialFileGoesAtTheNextStart) {
  testing_support::SharedDataFolder data;
  folder = home.path() + "/Fetched";
  // When only the program's own process goes, the engine cancels the download and removes the
  // files itself: a power cut leaves them.
  auto run = testing_support::first_run(
      [&](Harness& h, testing_support::FixtureServer&) {
        use_folder(h, home);
        auto* server = new DownloadServer;  // serves until the run is killed, past this body
        return download_held_at_a_tenth(h, *server, "unfinished.bin", 100000) && !partial_files(folder).empty();
      },
      testing_support::RunEnd::power_cut);
  ASSERT_TRUE(run.has_value()) << "the first run's download did not get under way";
  ASSERT_FALSE(partial_files(folder).empty());
  const std::string not_ours = ".other.bin.a1B2c3.part";
  std::ofstream(folder + "/" + not_ours) << "another program's";

  // The second run, on the shared data folder, ends before that folder does.
  Harness h;
  EXPECT_TRUE(h.wait_until([&] { return partial_files(folder) == std::set<std::string>{not_ours}; }, 5s))
      << testing::PrintToString(partial_files(folder));
}

namespace {

// A tab of a session that ended abnormally whose address is a file: typed before the end (and
// saved then), or a page then that the server answers with a file since.
struct RestoreCase {
  std::string name;
  bool file_before;  // the first run's second tab got the file, not a page
  std::set<std::string> saved;  // every file in the home folder at the end
  int requests;                 // of the file's address in the second run
  std::string status;           // the second run's status bar
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoredFile : public ::testing::TestWithParam<RestoreCase> {};

Response file_response() {
  return Response{200, "application/octet-stream", "the file", 0ms, false, false,
                  {{"Content-Disposition", "attachment; filename=\"b.bin\""}}};
}

void serve_session_pages(testing_support::FixtureServer& server, bool file_at_b) {
  server.route("/a", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Page a")}; });
  server.route("/b", [file_at_b](auto&, auto&) {
    return file_at_b ? file_response() : Response{200, "text/html", testing_support::page("Page b")};
  });
}

// Every file under the home folder but the desktop bus's.
std::set<std::string> saved_files(const std::string& home) {
  std::set<std::string> files;
  for (const auto& path : tree(home))
    if (fs::is_regular_file(home + "/" + path)) files.insert(path);
  return files;
}

}  // namespace

// The next start brings the tabs back without saving anything: a tab whose load became a
// download was not kept in the session, and a restored load is not the user's, so a file at
// its address is blocked. The tab shows the start page.
TEST_P(RestoredFile, TheNextStartSavesNothing) {
  const RestoreCase& c = GetParam();
  PrivateHome home;
  testing_support::SharedDataFolder data;
  auto run = testing_support::first_run(
      [&](Harness& h, testing_support::FixtureServer& server) {
        use_folder(h, home);
        serve_session_pages(server, c.file_before);
        if (!load(h, server.url("/a"), "Page a - Wanderpane")) return false;
        features::click(h, "#new-tab");
        h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " +
               Json(server.url("/b")).dump() + "; document.querySelector('#address-form').requestSubmit();");
        bool shown = c.file_before ? wait_status(h, "Downloaded b.bin")
                                   : h.wait_js("document.querySelector('#caption-title').textContent === 'Page b - Wanderpane'");
        return shown && h.wait_js("(JSON.parse(localStorage.getItem('session') ?? 'null')?.tabs.length === 2) &&"
                                  " localStorage.getItem('session').includes('\"current\":1')");
      },
      testing_support::RunEnd::killed);
  ASSERT_TRUE(run.has_value()) << "the first run did not get its two tabs";

  testing_support::FixtureServer server(*run);
  serve_session_pages(server, true);
  Harness h;
  use_folder(h, home);
  EXPECT_TRUE(h.wait_until([&] {
    return h.eval("return [...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent);") ==
           Json({"Page a", "New Tab"});
  }, 20s)) << chrome_view(h);
  if (!c.status.empty()) {
    EXPECT_TRUE(wait_status(h, c.status)) << status(h);
  }
  h.pump(1500ms);  // what the page view would save has been answered by now
  Json view = chrome_view(h);
  EXPECT_EQ(view["start"], true) << view;
  EXPECT_EQ(view["error"], false) << view;
  EXPECT_FALSE(h.visible("page-2"));
  EXPECT_EQ(saved_files(home.path()), c.saved);
  EXPECT_EQ(server.hits("/b"), c.requests);
  EXPECT_EQ(h.eval("return localStorage.getItem('session');").dump().find(server.url("/b")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, RestoredFile,
    ::testing::Values(RestoreCase{"TypedBeforeTheEnd", true, {"Fetched/b.bin"}, 0, ""},
                      RestoreCase{"APageThatIsAFileSince", false, {}, 1, "Wanderpane blocked a download from 127.0.0.1."}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

// The panel, from Ctrl+J: this session's downloads newest first, with their state and size,
// and the actions each state allows; Cancel stops a running one and removes its partial file.
TEST_F(Downloads, ThePanelListsAndCancels) {
  Harness& h = start();
  files.serve("/small", attachment("small.txt", "0123456789"));
  Body broken = attachment("broken.bin", bytes(100000), "application/octet-stream");
  broken.held_after = 1000;
  files.serve("/broken", broken);
  Body big = attachment("big.bin", bytes(400000), "application/octet-stream");
  big.held_after = 100000;
  files.serve("/big", big);
  show_page(h, anchor("small", files.url("/small")) + anchor("broken", files.url("/broken")) + anchor("big", files.url("/big")));
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-summary').textContent;"), "No downloads in this session.");

  click(h, "small");
  ASSERT_TRUE(wait_status(h, "Downloaded small.txt")) << status(h);
  click(h, "broken");
  ASSERT_TRUE(wait_status_prefix(h, "Downloading broken.bin…")) << status(h);
  ASSERT_TRUE(h.wait_until([&] { return files.holding("/broken"); }));
  files.break_off("/broken");
  ASSERT_TRUE(wait_status_prefix(h, "Download of broken.bin failed.")) << status(h);
  click(h, "big");
  ASSERT_TRUE(wait_status(h, "Downloading big.bin… 25%")) << status(h);

  h.eval("document.querySelector('#address').focus();");
  toggle_panel_by_key(h);
  ASSERT_TRUE(h.wait_js("!document.querySelector('#downloads-panel').hidden"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "downloads-heading");
  Json entries = panel_entries(h);
  ASSERT_EQ(entries.size(), 3u) << entries.dump();
  EXPECT_EQ(entries[0], Json({{"name", "big.bin"}, {"detail", "25% of 391 KB"},
                              {"buttons", {"(Open)", "Show in folder", "Cancel"}}}));
  EXPECT_EQ(entries[1]["name"], "broken.bin");
  EXPECT_TRUE(entries[1]["detail"].get<std::string>().starts_with("Failed: The transfer broke off: ")) << entries[1];
  EXPECT_EQ(entries[1]["buttons"], Json({"(Open)", "Show in folder"}));
  EXPECT_EQ(entries[2], Json({{"name", "small.txt"}, {"detail", "Done, 10 bytes"}, {"buttons", {"Open", "Show in folder"}}}));
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-summary').textContent;"), "3 downloads, 1 running");
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-list .download-item [aria-label=\"Cancel big.bin\"]') !== null;"),
            true);

  // Actions that do not fit the state are refused with a reason.
  int big_id = std::stoi(h.eval("return document.querySelector('#downloads-list .download-item').dataset.download;").get<std::string>());
  EXPECT_EQ(download_command(h, big_id, "open"), Json({{"error", "big.bin has not finished downloading."}}));
  EXPECT_EQ(download_command(h, 99, "cancel"), Json({{"error", "That download is not in this session."}}));
  EXPECT_EQ(download_command(h, 99, "show"), Json({{"error", "That download is not in this session."}}));

  features::click(h, "#downloads-list .download-item:first-child button:last-child");
  ASSERT_TRUE(wait_status(h, "Download of big.bin cancelled.")) << status(h);
  EXPECT_EQ(panel_entries(h)[0], Json({{"name", "big.bin"}, {"detail", "Cancelled"}, {"buttons", {"(Open)", "Show in folder"}}}));
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-summary').textContent;"), "3 downloads");
  EXPECT_EQ(download_command(h, big_id, "cancel"), Json({{"error", "big.bin is no longer downloading."}}));
  EXPECT_TRUE(h.wait_until([&] { return files_in(folder) == std::set<std::string>{"small.txt"}; }))
      << testing::PrintToString(files_in(folder));

  // Escape closes it again, and the focus goes back where it was.
  h.eval("document.querySelector('#downloads-heading').focus();"
         "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}));");
  EXPECT_TRUE(h.wait_js("document.querySelector('#downloads-panel').hidden"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "address");
}

// The Tools menu opens the panel, and the page view gives it room.
TEST_F(Downloads, TheToolsMenuOpensThePanel) {
  Harness& h = start({.own_display = true});
  show_page(h, "<p>page</p>");
  // Shown is not yet placed: the view gets the page area's width a moment later.
  ASSERT_TRUE(features::page_placed_over_area(h, kPage));
  int width = h.allocation(kPage).width;
  ASSERT_TRUE(features::open_and_choose(h, ".menu-bar [data-menu=tools]", "Downloads"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#downloads-panel').hidden"));
  EXPECT_TRUE(h.wait_until([&] {
    int panel = h.eval("return Math.round(document.querySelector('#downloads-panel').getBoundingClientRect().width);").get<int>();
    return h.allocation(kPage).width == width - panel;
  })) << h.allocation(kPage).width;
  ASSERT_TRUE(features::open_and_choose(h, ".command-bar [data-menu=tools]", "Downloads"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#downloads-panel').hidden"));
  EXPECT_TRUE(h.wait_until([&] { return h.allocation(kPage).width == width; }));
}

// Deleting the download list takes the finished downloads out of the panel and out of the
// session, done, failed and cancelled alike; a running one stays, and so do the saved files.
TEST_F(Downloads, DeletingTheDownloadListKeepsTheFilesAndWhatStillRuns) {
  Harness& h = start({.own_display = true});
  files.serve("/small", attachment("small.txt", "small file"));
  Body big = attachment("big.bin", bytes(400000), "application/octet-stream");
  big.held_after = 100000;
  files.serve("/big", big);
  show_page(h, anchor("small", files.url("/small")) + anchor("big", files.url("/big")));
  click(h, "small");
  ASSERT_TRUE(wait_status(h, "Downloaded small.txt")) << status(h);
  int small_id = std::stoi(h.eval("return document.querySelector('#downloads-list .download-item').dataset.download;").get<std::string>());
  click(h, "big");
  ASSERT_TRUE(wait_status(h, "Downloading big.bin… 25%")) << status(h);

  // Not chosen: the list stays whole.
  EXPECT_EQ(features::delete_browsing_data(h, {"cache"}), "Deleted: cached files.");
  EXPECT_EQ(panel_entries(h).size(), 2u);

  EXPECT_EQ(features::delete_browsing_data(h, {"downloads"}), "Deleted: download list.");
  Json entries = panel_entries(h);
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  EXPECT_EQ(entries[0]["name"], "big.bin");
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-summary').textContent;"), "1 download, 1 running");
  EXPECT_EQ(download_command(h, small_id, "show"), Json({{"error", "That download is not in this session."}}));
  EXPECT_EQ(contents(folder + "/small.txt"), "small file");

  // The running one ends later and goes with the next deletion.
  files.finish("/big");
  ASSERT_TRUE(wait_status(h, "Downloaded big.bin")) << status(h);
  EXPECT_EQ(features::delete_browsing_data(h, {"downloads"}), "Deleted: download list.");
  EXPECT_EQ(panel_entries(h), Json::array());
  EXPECT_EQ(h.eval("return document.querySelector('#downloads-summary').textContent;"), "No downloads in this session.");
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"big.bin", "small.txt"}));
}

namespace {

// A page that turns one click anywhere on it into twenty downloads: sixteen hidden frames of
// attachments from another origin, and four more, each of which holds a link to an address the
// page made, with the download attribute, that the click's handler clicks (one link per frame:
// the engine keeps only the last of a frame's navigations that have no answer yet). Every file
// has a name to be wary of and a body of its own.
struct Flood {
  std::vector<std::string> names;   // as the page or the server suggests them
  std::vector<std::string> bodies;  // in the same order
  std::vector<std::string> frame_paths;
};

Flood serve_flood(DownloadServer& files) {
  Flood flood;
  const std::vector<std::string> link_names = {"evil.sh", "win.bat", "CON", "run me.desktop"};
  const std::vector<std::string> frame_names = {"setup.exe", "autorun.inf", "NUL.txt", "update.ps1", ".bashrc", "x.scr"};
  for (int i = 0; i < 20; ++i) {
    std::string name = i < 4 ? link_names[i] : i - 4 < int(frame_names.size()) ? frame_names[i - 4] : "part-" + std::to_string(i) + ".sh";
    flood.names.push_back(name);
    flood.bodies.push_back("flood body " + std::to_string(i));
    if (i < 4) continue;
    std::string path = "/flood/" + std::to_string(i);
    files.serve(path, attachment(name, flood.bodies.back()));
    flood.frame_paths.push_back(path);
  }
  return flood;
}

// The click's handler first keeps the page's process busy for `busy`, as a loaded machine can.
std::string flood_page(const DownloadServer& files, const Flood& flood, std::chrono::milliseconds busy = 0ms) {
  Json frames = Json::array(), links = Json::array();
  for (const auto& path : flood.frame_paths) frames.push_back(files.url(path));
  for (int i = 0; i < 4; ++i) links.push_back({flood.names[i], flood.bodies[i]});
  return "<style>html, body { margin: 0; height: 100% } #trap { position: fixed; inset: 0; width: 100%; height: 100%;"
         " border: 0; background: #fde }</style><button id=trap>Play the video</button><script>"
         "const frames = " + frames.dump() + ", links = " + links.dump() + ";"
         "document.getElementById('trap').addEventListener('click', () => {"
         "  for (const end = performance.now() + " + std::to_string(busy.count()) + "; performance.now() < end;) {}"
         "  for (const src of frames) { const f = document.createElement('iframe'); f.style.display = 'none';"
         "    f.src = src; document.body.append(f); }"
         "  links.forEach(([name, body], i) => { const f = document.createElement('iframe'); f.style.display = 'none';"
         "    document.body.append(f);"
         "    const a = f.contentDocument.createElement('a'); a.download = name;"
         "    a.href = i % 2 ? URL.createObjectURL(new Blob([body])) : 'data:text/plain,' + encodeURIComponent(body);"
         "    f.contentDocument.documentElement.append(a); a.click(); });"
         "});</script>";
}

// What the flood's files are saved as, numbered from the `round`th time on.
std::set<std::string> saved_names(const Flood& flood, int rounds) {
  std::set<std::string> names;
  for (const auto& name : flood.names)
    for (int n = 0; n < rounds; ++n) names.insert(shell::numbered_file_name(shell::plain_file_name(name), n));
  return names;
}

// The bar's question once it shows and its buttons take clicks; null if it never does.
Json question(Harness& h) {
  h.wait_js("!document.querySelector('#permission-bar').hidden && !document.querySelector('#permission-allow').disabled", 10s);
  return h.eval("return document.querySelector('#permission-bar').hidden ? null :"
                " document.querySelector('#permission-text').textContent;");
}

bool bar_hidden(Harness& h) { return h.eval("return document.querySelector('#permission-bar').hidden;") == true; }

class DownloadFloods : public Downloads {
 protected:
  DownloadFloods() : h(start({.own_display = true})), flood(serve_flood(files)) {
    record_downloads(h);
    h.eval("window.__questions = []; await window.__varnelle.listen('browser:permission', (p) => window.__questions.push(p));");
    show_page(h, flood_page(files, flood), "Video");
    host = "127.0.0.1:" + std::to_string(h.server().port());
  }

  // One real click on the page; answers once every frame has asked the server for its file.
  bool click_once() {
    std::map<std::string, int> before;
    for (const auto& path : flood.frame_paths) before[path] = files.requests(path);
    if (!h.wait_until([&] { return h.visible(kPage) && h.allocation(kPage).width > 300; })) return false;
    auto [x, y] = page_point(h, "#trap");
    if (!features::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")) return false;
    return h.wait_until([&] {
      return std::all_of(flood.frame_paths.begin(), flood.frame_paths.end(),
                         [&](const std::string& path) { return files.requests(path) > before[path]; });
    });
  }

  // The saved files once `count` are there and a moment has shown no more coming.
  std::set<std::string> files_once(std::size_t count) {
    h.wait_until([&] { return files_in(folder).size() >= count && partial_files(folder).empty(); }, 20s);
    h.pump(1s);
    return files_in(folder);
  }

  std::size_t questions_asked() { return h.eval("return window.__questions.length;").get<std::size_t>(); }

  // Downloads the chrome heard of, blocked or not.
  std::set<int> reported_ids() {
    std::set<int> ids;
    for (const auto& event : download_events(h)) {
      EXPECT_NE(event["state"], "blocked") << event.dump();
      if (event["id"].is_number()) ids.insert(event["id"].get<int>());
    }
    return ids;
  }

  Harness& h;
  Flood flood;
  std::string host;
};

}  // namespace

// One click saves one file, and the rest wait, written nowhere, for the bar's question; allowed,
// they all land under their plain names, and the next flood from that page needs no question.
TEST_F(DownloadFloods, OneClickSavesOneFileAndAllowLetsTheRestFollow) {
  ASSERT_TRUE(click_once());
  ASSERT_EQ(question(h), host + " wants to download several files.");
  std::set<std::string> first = files_once(1);
  ASSERT_EQ(first.size(), 1u) << testing::PrintToString(first);
  EXPECT_TRUE(saved_names(flood, 1).contains(*first.begin())) << *first.begin();
  EXPECT_EQ(reported_ids().size(), 1u);

  ASSERT_TRUE(features::real_click(h, "#permission-allow"));
  EXPECT_EQ(files_once(20), saved_names(flood, 1));
  std::set<std::string> bodies;
  for (const auto& name : files_in(folder)) bodies.insert(contents(folder + "/" + name));
  EXPECT_EQ(bodies, std::set<std::string>(flood.bodies.begin(), flood.bodies.end()));
  EXPECT_TRUE(bar_hidden(h));
  EXPECT_EQ(reported_ids().size(), 20u);

  ASSERT_TRUE(click_once());
  EXPECT_EQ(files_once(40), saved_names(flood, 2));
  EXPECT_EQ(reported_ids().size(), 40u);
  EXPECT_EQ(questions_asked(), 1u);
  EXPECT_TRUE(bar_hidden(h));
}

// A flood that reaches the program long after the click, the page's process busy meanwhile, is
// the click's all the same, as the engine marks it: one file and the question, never a refusal.
TEST_F(DownloadFloods, AFloodLongAfterTheClickIsStillTheClicks) {
  show_page(h, flood_page(files, flood, 1500ms), "Busy");
  ASSERT_TRUE(click_once());
  ASSERT_EQ(question(h), host + " wants to download several files.");
  ASSERT_EQ(files_once(1).size(), 1u);
  ASSERT_TRUE(features::real_click(h, "#permission-allow"));
  EXPECT_EQ(files_once(20), saved_names(flood, 1));
  EXPECT_EQ(reported_ids().size(), 20u);
}

// "Don't allow": none of the waiting files is written or reported, and the page's next flood
// saves its one file and nothing more, without asking again.
TEST_F(DownloadFloods, DontAllowSavesNothingMoreAndIsNotAskedAgain) {
  ASSERT_TRUE(click_once());
  ASSERT_EQ(question(h), host + " wants to download several files.");
  ASSERT_EQ(files_once(1).size(), 1u);

  ASSERT_TRUE(features::real_click(h, "#permission-deny"));
  // The chrome's engine takes the click in its own time after the pointer's press.
  EXPECT_TRUE(h.wait_js("document.querySelector('#permission-bar').hidden"));
  EXPECT_EQ(files_once(1).size(), 1u) << testing::PrintToString(files_in(folder));
  EXPECT_EQ(reported_ids().size(), 1u);

  ASSERT_TRUE(click_once());
  EXPECT_EQ(files_once(2).size(), 2u) << testing::PrintToString(files_in(folder));
  EXPECT_TRUE(bar_hidden(h));
  EXPECT_EQ(questions_asked(), 1u);
  EXPECT_EQ(reported_ids().size(), 2u);
  EXPECT_EQ(tree(home.path()).size(), 3u) << testing::PrintToString(tree(home.path()));  // the folder and two files
}
