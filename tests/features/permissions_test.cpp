// A page asking to use the location, camera, microphone or notifications: the chrome's
// information bar, what is remembered, and what is denied without asking. The engine's mock
// capture devices stand in for the camera and microphone the test machine lacks;
// notifications need the user's own click in the page, so that click is real input.
#include "features_support.h"
#include "real_input.h"

#include <memory>

using namespace features;
using testing_support::FixtureServer;
using testing_support::Response;

namespace {

// Every ask reports "<kind> granted" or "<kind> denied" into window.__outcomes, in the
// order they end, and to the parent page when framed. Without a location provider an
// allowed location request fails with "position unavailable" (code 2), a denied one
// with code 1. A click in the page asks for notifications.
constexpr const char* kAsking = R"html(<!doctype html><html><head><meta charset=utf-8><title>ask</title>
<style>html, body { margin: 0; height: 100%; background: #cfe }</style></head><body><script>
window.__outcomes = [];
const note = (kind, granted) => {
  const outcome = kind + (granted ? " granted" : " denied");
  window.__outcomes.push(outcome);
  if (parent !== window) parent.postMessage(location.search.slice(1) + " " + outcome, "*");
};
const media = (kind, constraints) => navigator.mediaDevices.getUserMedia(constraints).then(
  (stream) => { stream.getTracks().forEach((track) => track.stop()); note(kind, true); },
  (error) => note(kind, error.name === "NotAllowedError" ? false : "error " + error.name));
window.ask = {
  camera: () => media("camera", {video: true}),
  microphone: () => media("microphone", {audio: true}),
  "camera-microphone": () => media("camera-microphone", {audio: true, video: true}),
  location: () => navigator.geolocation.getCurrentPosition(
      () => note("location", true), (error) => note("location", error.code !== error.PERMISSION_DENIED)),
  notifications: () => Notification.requestPermission().then((answer) => note("notifications", answer === "granted")),
};
addEventListener("click", () => ask.notifications());
addEventListener("message", (event) => { if (event.source === parent) ask[event.data](); });
</script></body></html>)html";

// A page of one origin with frames of another: one delegated the devices by its markup,
// one given them by script once loaded, and one of the page's own origin.
std::string framed_page(const std::string& other, const std::string& own) {
  return R"html(<!doctype html><html><head><meta charset=utf-8><title>framed</title>
<style>body { margin: 0 } iframe { position: absolute; top: 0; width: 200px; height: 150px; border: 0 }</style>
</head><body><script>
window.__outcomes = [];
window.__loaded = 0;
addEventListener("message", (event) => window.__outcomes.push(event.data));
</script>
<iframe id=marked style="left: 0" allow="camera; microphone; geolocation" onload="__loaded++"
  src=")html" + other + R"html(/ask?marked"></iframe>
<iframe id=own style="left: 420px" onload="__loaded++" src=")html" + own + R"html(/ask?own"></iframe>
<script>
const late = document.createElement("iframe");
late.id = "late";
late.style.left = "210px";
late.src = ")html" + other + R"html(/ask?late";
late.onload = () => { late.setAttribute("allow", "camera; microphone; geolocation"); __loaded++; };
document.body.append(late);
</script></body></html>)html";
}

void serve_asking(FixtureServer& server) {
  server.route("/ask", [](auto&, auto&) { return Response{200, "text/html; charset=utf-8", kAsking}; });
}

std::string other_origin(Harness& h, const std::string& path) {
  return "http://localhost:" + std::to_string(h.server().port()) + path;
}

std::string host_of(const FixtureServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

std::string page_label(int tab) { return "page-" + std::to_string(tab); }

// The engine's fake camera and microphone, for the page view of this tab.
void mock_devices(Harness& h, int tab) {
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(h.native(page_label(tab))), TRUE);
}

// Records every question the chrome is sent, from now on.
void record_questions(Harness& h) {
  h.eval("window.__questions = []; await window.__varnelle.listen('browser:permission', (p) => window.__questions.push(p));");
}

Json questions(Harness& h) { return h.eval("return window.__questions;"); }

void ask(Harness& h, int tab, const std::string& kind) {
  h.eval(page_label(tab), "ask[" + Json(kind).dump() + "]();");
}

// Waits until the page has `count` outcomes; answers them.
// A flood of answers takes the engine a while on a busy machine: the wait is generous.
Json outcomes(Harness& h, int tab, size_t count) {
  h.wait_js(page_label(tab), "window.__outcomes.length >= " + std::to_string(count), 60s);
  return h.eval(page_label(tab), "return window.__outcomes;");
}

// The outcome in place `count` (from 1) once there are that many; null if there never are.
Json nth_outcome(Harness& h, int tab, size_t count) {
  Json all = outcomes(h, tab, count);
  return all.is_array() && all.size() >= count ? all[count - 1] : Json();
}

// What the bar shows: null while hidden, else its text once its buttons take clicks.
Json bar(Harness& h) {
  h.wait_js("document.querySelector('#permission-bar').hidden || !document.querySelector('#permission-allow').disabled", 5s);
  return h.eval("const bar = document.querySelector('#permission-bar');"
                "return bar.hidden ? null : document.querySelector('#permission-text').textContent;");
}

bool wait_bar(Harness& h) {
  return h.wait_js("!document.querySelector('#permission-bar').hidden && !document.querySelector('#permission-allow').disabled");
}

Json rect_of(Harness& h, const std::string& selector) {
  return h.eval("const r = document.querySelector(" + Json(selector).dump() +
                ").getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
}

bool page_covers_viewport(Harness& h, int tab) {
  Json area = rect_of(h, "#viewport");
  GtkAllocation a = h.allocation(page_label(tab));
  return h.visible(page_label(tab)) && a.x == area[0].get<double>() && a.y == area[1].get<double>() &&
         a.width == area[2].get<double>() && a.height == area[3].get<double>();
}

// A real click at (x, y) of a page view.
bool click_page(Harness& h, int tab, int x, int y) {
  GtkAllocation page = h.allocation(page_label(tab));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &origin_x, &origin_y);
  bool done = xdotool("mousemove " + std::to_string(origin_x + page.x + x) + " " + std::to_string(origin_y + page.y + y) +
                      " click 1");
  h.pump(50ms);
  return done;
}

// A trap: a full-width button along the top of the page, where the bar's "Allow" lands once
// the bar pushes the page down. Its first click (or press, with ?press) asks for the
// location; it counts the clicks it gets and reports outcomes as the asking page does.
constexpr const char* kTrap = R"html(<!doctype html><html><head><meta charset=utf-8><title>trap</title>
<style>html, body { margin: 0; height: 100%; background: #fec }
#prize { position: absolute; left: 0; top: 0; width: 100%; height: 90px; font-size: 24px }</style></head><body>
<button id=prize>Click as fast as you can to win!</button><script>
window.__outcomes = [];
window.__clicks = 0;
const prize = document.getElementById("prize");
let asked = false;
const askOnce = () => {
  if (asked) return;
  asked = true;
  navigator.geolocation.getCurrentPosition(() => __outcomes.push("location granted"),
      (error) => __outcomes.push(error.code === error.PERMISSION_DENIED ? "location denied" : "location granted"));
};
prize.addEventListener(location.search === "?press" ? "mousedown" : "click", askOnce);
prize.addEventListener("click", () => __clicks++);
</script></body></html>)html";

// Runs xdotool while this process's loop goes on, so that the program sees each event when
// the display sends it rather than all at once afterwards.
bool xdotool_live(Harness& h, const std::string& arguments) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(("xdotool " + arguments).c_str(), nullptr, &argv, nullptr)) return false;
  GSubprocess* run = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
  g_strfreev(argv);
  if (!run) return false;
  // The wait's answer may come after this returns (xdotool stuck past both waits): the flag
  // it sets outlives this frame.
  auto ended = std::make_shared<bool>(false);
  g_subprocess_wait_async(run, nullptr, +[](GObject*, GAsyncResult*, gpointer data) {
    auto* flag = static_cast<std::shared_ptr<bool>*>(data);
    **flag = true;
    delete flag;
  }, new std::shared_ptr<bool>(ended));
  bool finished = h.wait_until([&] { return *ended; }, 30s);
  if (!finished) {
    g_subprocess_force_exit(run);
    h.wait_until([&] { return *ended; }, 5s);
  }
  bool fine = finished && g_subprocess_get_if_exited(run) && g_subprocess_get_exit_status(run) == 0;
  g_object_unref(run);
  return fine;
}

bool bar_hidden(Harness& h) { return h.eval("return document.querySelector('#permission-bar').hidden;") == true; }

// Every test: a display of its own (the permission click and notifications' gesture are real
// input), the asking page served, and the chrome's questions recorded.
class FeaturesPermissions : public ::testing::Test {
 protected:
  FeaturesPermissions() {
    serve_asking(h.server());
    record_questions(h);
  }

  // Loads the asking page, or another address, into the tab, with the engine's fake devices.
  bool open_asking(int tab, const std::string& address) {
    if (!load(h, address, "ask - Wanderpane")) return false;
    mock_devices(h, tab);
    return true;
  }
  bool open_asking(int tab = 1) { return open_asking(tab, h.server().url("/ask")); }

  PrivateDisplay display;
  Harness h;
};

}  // namespace

// The bar asks above the page area, which shrinks for it; nothing is allowed before the
// user's click on "Allow"; the answer holds for the page's origin in every tab, and a page
// of another origin is asked again.
TEST_F(FeaturesPermissions, AllowHoldsForTheOrigin) {
  ASSERT_TRUE(open_asking());
  ASSERT_TRUE(h.wait_until([&] { return page_covers_viewport(h, 1); }));
  Json full = rect_of(h, "#viewport");

  ask(h, 1, "camera");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(bar(h), host_of(h.server()) + " wants to use your camera.");
  Json shown = rect_of(h, "#permission-bar");
  Json area = rect_of(h, "#viewport");
  EXPECT_EQ(shown[0], area[0]);
  EXPECT_EQ(shown[2], area[2]);
  EXPECT_EQ(shown[1].get<double>() + shown[3].get<double>(), area[1].get<double>());
  EXPECT_EQ(area[1].get<double>() + area[3].get<double>(), full[1].get<double>() + full[3].get<double>());
  EXPECT_TRUE(h.wait_until([&] { return page_covers_viewport(h, 1); })) << "the page view did not follow the page area";
  EXPECT_EQ(h.eval(page_label(1), "return window.__outcomes;"), Json::array());

  ASSERT_TRUE(real_click(h, "#permission-allow"));
  EXPECT_EQ(outcomes(h, 1, 1), Json({"camera granted"}));
  EXPECT_EQ(bar(h), nullptr);
  EXPECT_TRUE(h.wait_until([&] { return page_covers_viewport(h, 1); }));
  EXPECT_EQ(rect_of(h, "#viewport"), full);

  ask(h, 1, "camera");
  EXPECT_EQ(outcomes(h, 1, 2), Json({"camera granted", "camera granted"}));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(open_asking(2));
  ask(h, 2, "camera");
  EXPECT_EQ(outcomes(h, 2, 1), Json({"camera granted"}));
  EXPECT_EQ(questions(h).size(), 1u);

  ASSERT_TRUE(open_asking(2, other_origin(h, "/ask")));
  ask(h, 2, "camera");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(bar(h), "localhost:" + std::to_string(h.server().port()) + " wants to use your camera.");
  ASSERT_TRUE(real_click(h, "#permission-deny"));
  EXPECT_EQ(outcomes(h, 2, 1), Json({"camera denied"}));
  EXPECT_EQ(bar(h), nullptr);
}

// Each kind of request has its question; "Don't allow" is final for the origin: asking
// again, also after a reload, is denied without a question.
TEST_F(FeaturesPermissions, EachKindAskedOnceThenDenied) {
  ASSERT_TRUE(open_asking());
  const std::string host = host_of(h.server());
  struct Row {
    std::string kind, text;
  };
  const Row rows[] = {
      {"location", " wants to use your location."},
      {"camera", " wants to use your camera."},
      {"microphone", " wants to use your microphone."},
      {"notifications", " wants to show notifications."},
  };
  size_t asked = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    if (row.kind == "notifications") ASSERT_TRUE(click_page(h, 1, 100, 100));  // needs the user's gesture
    else ask(h, 1, row.kind);
    ASSERT_TRUE(wait_bar(h));
    EXPECT_EQ(bar(h), host + row.text);
    click(h, "#permission-deny");
    EXPECT_EQ(nth_outcome(h, 1, ++asked), row.kind + " denied");
    EXPECT_EQ(bar(h), nullptr);
  }
  EXPECT_EQ(questions(h).size(), std::size(rows));

  ASSERT_TRUE(open_asking(1, h.server().url("/ask?again")));
  // The caption and status were the same before the load: wait for the new document itself.
  ASSERT_TRUE(h.wait_js(page_label(1), "location.search === '?again' && document.readyState === 'complete'"));
  for (const Row& row : rows) {
    if (row.kind == "notifications") ASSERT_TRUE(click_page(h, 1, 100, 100));
    else ask(h, 1, row.kind);
  }
  Json again = outcomes(h, 1, std::size(rows));
  Json denied = Json::array();
  for (const Row& row : rows) denied.push_back(row.kind + " denied");
  std::sort(again.begin(), again.end());
  std::sort(denied.begin(), denied.end());
  EXPECT_EQ(again, denied);
  EXPECT_EQ(questions(h).size(), std::size(rows));
  EXPECT_EQ(bar(h), nullptr);
}

// A request for the camera and the microphone together answers for both devices, and
// follows the answers given for each.
TEST_F(FeaturesPermissions, CameraAndMicrophoneTogether) {
  struct Row {
    std::string first;
    bool allow;
    std::string then;
    Json expected;  // the question's text, or the outcome when nothing is asked
  };
  const Row rows[] = {
      {"camera-microphone", true, "camera", "camera granted"},
      {"camera-microphone", true, "microphone", "microphone granted"},
      {"camera-microphone", false, "camera", "camera denied"},
      {"microphone", false, "camera-microphone", "camera-microphone denied"},
      {"camera", true, "camera-microphone", " wants to use your camera and microphone."},
  };
  int tab = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first + " then " + row.then);
    FixtureServer origin;  // a port of its own: an origin nothing was answered for
    serve_asking(origin);
    if (tab > 0) {
      ASSERT_TRUE(new_tab(h));
    }
    ++tab;
    ASSERT_TRUE(open_asking(tab, origin.url("/ask")));
    ask(h, tab, row.first);
    ASSERT_TRUE(wait_bar(h));
    click(h, row.allow ? "#permission-allow" : "#permission-deny");
    ASSERT_EQ(outcomes(h, tab, 1).size(), 1u);
    ask(h, tab, row.then);
    if (row.expected.get<std::string>().starts_with(" ")) {
      ASSERT_TRUE(wait_bar(h));
      EXPECT_EQ(bar(h), host_of(origin) + row.expected.get<std::string>());
      click(h, "#permission-deny");
      EXPECT_EQ(nth_outcome(h, tab, 2), row.then + " denied");
    } else {
      EXPECT_EQ(nth_outcome(h, tab, 2), row.expected);
      EXPECT_EQ(bar(h), nullptr);
    }
  }
}

// Frames of another origin never get a question, whether the page granted them the devices
// in its markup or by script once they loaded; a frame of the page's own origin asks in the
// page's name.
TEST_F(FeaturesPermissions, FramesOfOtherOriginsAreDeniedWithoutAsking) {
  h.server().route("/framed", [&](auto&, auto&) {
    return Response{200, "text/html; charset=utf-8", framed_page(other_origin(h, ""), h.server().url(""))};
  });
  ASSERT_TRUE(load(h, h.server().url("/framed"), "framed - Wanderpane"));
  mock_devices(h, 1);
  ASSERT_TRUE(h.wait_js(page_label(1), "window.__loaded === 3"));

  Json expected = Json::array();
  for (std::string frame : {"marked", "late"}) {
    for (std::string kind : {"camera", "microphone", "camera-microphone", "location"}) {
      h.eval(page_label(1), "document.getElementById(" + Json(frame).dump() + ").contentWindow.postMessage(" +
                                Json(kind).dump() + ", '*');");
      expected.push_back(frame + " " + kind + " denied");
      ASSERT_EQ(nth_outcome(h, 1, expected.size()), expected.back()) << "questions: " << questions(h);
    }
  }
  // A click in the framed page is the user's gesture there, and it asks for notifications.
  ASSERT_TRUE(click_page(h, 1, 100, 75));
  expected.push_back("marked notifications denied");
  EXPECT_EQ(outcomes(h, 1, expected.size()), expected);
  EXPECT_EQ(questions(h), Json::array());
  EXPECT_EQ(bar(h), nullptr);

  h.eval(page_label(1), "document.getElementById('own').contentWindow.postMessage('location', '*');");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(bar(h), host_of(h.server()) + " wants to use your location.");
  click(h, "#permission-allow");
  expected.push_back("own location granted");
  EXPECT_EQ(outcomes(h, 1, expected.size()), expected);
}

// A question belongs to its tab and its page: another tab shows its own or none, the
// question comes back with its tab, and the next page the tab loads ends it.
TEST_F(FeaturesPermissions, QuestionsStayWithTheirTab) {
  ASSERT_TRUE(open_asking());
  ask(h, 1, "camera");
  ASSERT_TRUE(wait_bar(h));

  ASSERT_TRUE(new_tab(h));
  EXPECT_EQ(bar(h), nullptr);
  ASSERT_TRUE(open_asking(2, other_origin(h, "/ask")));
  ask(h, 2, "microphone");
  ASSERT_TRUE(wait_bar(h));
  const std::string other = "localhost:" + std::to_string(h.server().port());
  EXPECT_EQ(bar(h), other + " wants to use your microphone.");

  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(h.wait_js("document.querySelector('#permission-text').textContent.endsWith('camera.')"));
  EXPECT_EQ(bar(h), host_of(h.server()) + " wants to use your camera.");
  EXPECT_TRUE(h.wait_until([&] { return page_covers_viewport(h, 1); }));
  click(h, "#permission-allow");
  EXPECT_EQ(outcomes(h, 1, 1), Json({"camera granted"}));
  EXPECT_EQ(h.eval(page_label(2), "return window.__outcomes;"), Json::array());

  click(h, "#tabs .tab:nth-child(2) .tab-select");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(bar(h), other + " wants to use your microphone.");
  // The next page ends the question; that page asks afresh.
  ASSERT_TRUE(open_asking(2, other_origin(h, "/ask?next")));
  EXPECT_EQ(bar(h), nullptr);
  ask(h, 2, "microphone");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(questions(h).size(), 3u);
  click(h, "#tabs .tab:nth-child(2) .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return h.native(page_label(2)) == nullptr; }));
  EXPECT_EQ(bar(h), nullptr);
  // Shown and laid out by the window a moment after the close.
  EXPECT_TRUE(h.wait_until([&] { return page_covers_viewport(h, 1); }));
}

// A page that asks over and over gets one question at a time, and its flood of requests
// is answered with that question; the browser stays usable.
TEST_F(FeaturesPermissions, OneQuestionAtATime) {
  ASSERT_TRUE(open_asking());
  h.eval(page_label(1), "ask.location(); for (let i = 0; i < 200; i++) ask.camera();");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(bar(h), host_of(h.server()) + " wants to use your location.");
  click(h, "#permission-allow");
  ASSERT_TRUE(h.wait_js("document.querySelector('#permission-text').textContent.endsWith('camera.')"));
  ASSERT_TRUE(wait_bar(h));
  click(h, "#permission-deny");
  Json all = outcomes(h, 1, 201);
  EXPECT_EQ(std::count(all.begin(), all.end(), Json("camera denied")), 200);
  EXPECT_EQ(std::count(all.begin(), all.end(), Json("location granted")), 1);
  EXPECT_EQ(questions(h).size(), 2u);
  EXPECT_EQ(bar(h), nullptr);
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/ask?still"), "ask - Wanderpane"));
}

// The answers outlive a reload of the chrome; a question pending then ends with its page.
TEST_F(FeaturesPermissions, AnswersOutliveAChromeReload) {
  ASSERT_TRUE(open_asking());
  ask(h, 1, "microphone");
  ASSERT_TRUE(wait_bar(h));
  click(h, "#permission-allow");
  EXPECT_EQ(outcomes(h, 1, 1), Json({"microphone granted"}));
  ask(h, 1, "camera");
  ASSERT_TRUE(wait_bar(h));

  h.reload_chrome();
  record_questions(h);
  EXPECT_EQ(bar(h), nullptr);
  ASSERT_TRUE(open_asking());
  ask(h, 1, "microphone");
  EXPECT_EQ(outcomes(h, 1, 1), Json({"microphone granted"}));
  ask(h, 1, "camera");
  ASSERT_TRUE(wait_bar(h));
  EXPECT_EQ(questions(h).size(), 1u);
}

// answer_permission refuses what it cannot decode, a closed tab, and any request but the
// one the tab's question is about, which still waits afterwards.
TEST_F(FeaturesPermissions, AnswerRefusals) {
  ASSERT_TRUE(open_asking());
  const std::string ended = "That page no longer asks for this permission.";
  EXPECT_EQ(h.invoke("answer_permission", {{"id", 1}, {"request", 1}, {"allow", true}}), Json({{"error", ended}}));

  ask(h, 1, "camera");
  ASSERT_TRUE(wait_bar(h));
  int request = questions(h)[0]["request"].get<int>();
  struct Row {
    Json args;
    std::string error;
  };
  const Row rows[] = {
      {{{"id", 1}, {"request", request + 1}, {"allow", true}}, ended},
      {{{"id", 2}, {"request", request}, {"allow", true}}, "That tab is closed."},
      {{{"id", 1}, {"request", request}}, "invalid args `allow` for command `answer_permission`: missing required key"},
      {{{"id", 1}, {"request", request}, {"allow", 1}},
       "invalid args `allow` for command `answer_permission`: expected true or false"},
      {{{"id", 1}, {"request", -1}, {"allow", true}},
       "invalid args `request` for command `answer_permission`: expected an unsigned 32-bit integer"},
      {{{"id", 1}, {"allow", true}}, "invalid args `request` for command `answer_permission`: missing required key"},
  };
  for (const Row& row : rows) EXPECT_EQ(h.invoke("answer_permission", row.args), Json({{"error", row.error}})) << row.args;
  EXPECT_EQ(h.eval(page_label(1), "return window.__outcomes;"), Json::array());
  EXPECT_EQ(h.invoke("answer_permission", {{"id", 1}, {"request", request}, {"allow", false}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(outcomes(h, 1, 1), Json({"camera denied"}));
}

// A stream of clicks where "Allow" is about to appear never answers the question: the bar
// shows only once the pointer has rested, so the page does not move under a clicking or
// pressed pointer, and its buttons take a click only once the pointer has rested again with
// the bar shown, every press before then starting the wait anew. Then one click answers.
TEST_F(FeaturesPermissions, ARapidClickTrapGrantsNothing) {
  REQUIRE_XDOTOOL();
  // Where "Allow" stands once shown, measured on a page of another origin.
  ASSERT_TRUE(open_asking(1, other_origin(h, "/ask")));
  ask(h, 1, "location");
  ASSERT_TRUE(wait_bar(h));
  auto [allow_x, allow_y] = screen_centre(h, "#permission-allow");
  ASSERT_TRUE(real_click(h, "#permission-deny"));
  ASSERT_EQ(outcomes(h, 1, 1), Json({"location denied"}));
  const std::string spot = std::to_string(allow_x) + " " + std::to_string(allow_y);
  const std::string beside = std::to_string(allow_x - 1) + " " + std::to_string(allow_y);

  enum class Asks { first_click, before_the_clicks, held_press };
  struct Row {
    std::string name;
    Asks asks;
  };
  const Row rows[] = {
      {"asked by the stream's first click in the page", Asks::first_click},
      {"asked before, the stream on the bar's waiting buttons", Asks::before_the_clicks},
      {"asked by a press held down in the page", Asks::held_press},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureServer origin;  // a port of its own: an origin nothing was answered for
    origin.route("/trap", [](auto&, auto&) { return Response{200, "text/html; charset=utf-8", kTrap}; });
    std::string address = origin.url(row.asks == Asks::held_press ? "/trap?press" : "/trap");
    ASSERT_TRUE(load(h, address, "trap - Wanderpane"));
    ASSERT_TRUE(h.wait_js(page_label(1), "document.readyState === 'complete'"));
    ASSERT_TRUE(page_placed_over_area(h, page_label(1)));
    ASSERT_TRUE(bar_hidden(h));
    int page_height = h.eval(page_label(1), "return innerHeight;").get<int>();
    const size_t asked_before = questions(h).size();
    gdk_display_sync(gdk_display_get_default());
    ASSERT_TRUE(xdotool_live(h, "mousemove " + beside));
    ASSERT_TRUE(xdotool_live(h, "mousemove " + spot));

    if (row.asks == Asks::held_press) {
      ASSERT_TRUE(xdotool_live(h, "mousedown 1"));
      ASSERT_TRUE(h.wait_until([&] { return questions(h).size() == asked_before + 1; })) << "the press did not ask";
      h.pump(1500ms);
      EXPECT_TRUE(bar_hidden(h)) << "the bar moved the page under the pressed pointer";
      EXPECT_EQ(h.eval(page_label(1), "return innerHeight;"), page_height);
      ASSERT_TRUE(xdotool_live(h, "mouseup 1"));
      EXPECT_TRUE(h.wait_js(page_label(1), "__clicks === 1")) << "the release went elsewhere than the page";
    } else {
      if (row.asks == Asks::before_the_clicks) {
        h.eval(page_label(1), "askOnce();");
        ASSERT_TRUE(h.wait_until([&] { return !bar_hidden(h); })) << "the bar never showed";
      }
      ASSERT_TRUE(xdotool_live(h, "click --repeat 12 --delay 100 1"));
      if (row.asks == Asks::first_click) {
        // Every click reached the page: the bar did not come in between.
        EXPECT_TRUE(h.wait_js(page_label(1), "__clicks === 12")) << h.eval(page_label(1), "return __clicks;");
      }
    }
    EXPECT_EQ(questions(h).size(), asked_before + 1);
    ASSERT_TRUE(wait_bar(h)) << "the question never became answerable";
    EXPECT_EQ(bar(h), host_of(origin) + " wants to use your location.");
    EXPECT_EQ(h.eval(page_label(1), "return __outcomes;"), Json::array()) << "the click stream answered the bar";
    // A click after the pointer has rested answers.
    ASSERT_TRUE(real_click(h, "#permission-allow"));
    EXPECT_EQ(outcomes(h, 1, 1), Json({"location granted"}));
    EXPECT_TRUE(h.wait_until([&] { return bar_hidden(h); }));
  }
}
