// The guards, exactly: the shell's host names in any spelling, a server redirect that would
// hand a user name and password on, and the frames every site uses, which load inside a page
// while its top stays on http and https. Each is judged by what the engine did and by what the
// user can still do afterwards.
#include <string>
#include <vector>

#include "hostile_support.h"
#include "pages_support.h"

namespace hostile {
namespace {

using pages_testing::PolicyWatch;

// The page view's main-frame load events and response questions as the engine raises them,
// seen by emission hooks before any handler of the program runs.
class EngineLog {
 public:
  struct Load {
    WebKitLoadEvent event;
    std::string uri;
  };

  EngineLog() {
    load_signal_ = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
    load_hook_ = g_signal_add_emission_hook(load_signal_, 0, on_load, this, nullptr);
    policy_signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    policy_hook_ = g_signal_add_emission_hook(policy_signal_, 0, on_policy, this, nullptr);
  }
  ~EngineLog() {
    g_signal_remove_emission_hook(load_signal_, load_hook_);
    g_signal_remove_emission_hook(policy_signal_, policy_hook_);
  }
  void watch(WebKitWebView* view) { view_ = view; }

  std::vector<Load> loads;
  std::vector<std::string> responses;  // main-frame main resources only

  size_t finished() const {
    size_t count = 0;
    for (const Load& load : loads) count += load.event == WEBKIT_LOAD_FINISHED;
    return count;
  }
  bool committed_containing(const std::string& part) const {
    for (const Load& load : loads)
      if (load.event == WEBKIT_LOAD_COMMITTED && load.uri.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static gboolean on_load(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* self = static_cast<EngineLog*>(data);
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    if (view != self->view_) return TRUE;
    const char* uri = webkit_web_view_get_uri(view);
    self->loads.push_back({static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1])), uri ? uri : ""});
    return TRUE;
  }
  static gboolean on_policy(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* self = static_cast<EngineLog*>(data);
    if (g_value_get_object(&values[0]) != self->view_) return TRUE;
    if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
    auto* decision = WEBKIT_RESPONSE_POLICY_DECISION(g_value_get_object(&values[1]));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return TRUE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    self->responses.push_back(uri ? uri : "");
    return TRUE;
  }

  WebKitWebView* view_ = nullptr;
  guint load_signal_ = 0, policy_signal_ = 0;
  gulong load_hook_ = 0, policy_hook_ = 0;
};

Response redirect_to(const std::string& location) {
  Response response{302, "text/html", ""};
  response.headers = {{"Location", location}};
  return response;
}

// Waits until a load that ended after `finished_before` leaves the view idle on `uri`.
bool settled_on(Harness& h, const EngineLog& log, size_t finished_before, const std::string& uri) {
  return h.wait_until([&] {
    WebKitWebView* view = h.native(label(1));
    return log.finished() > finished_before && view && !webkit_web_view_is_loading(view) &&
           engine_uri(h, label(1)) == uri;
  }, 15s);
}

// The chrome's own view of the current tab: address field, caption and selected tab.
Json chrome_shows(Harness& h) {
  return h.eval(R"js(
    return {address: document.getElementById('address').value,
            caption: document.getElementById('caption-title').textContent};
  )js");
}

// The user can still open a tab and close it again, and the chrome stays consistent.
::testing::AssertionResult still_usable(Harness& h) {
  size_t before = tab_strip(h)["ids"].size();
  h.eval("document.getElementById('new-tab').click();");
  if (!h.wait_until([&] { return tab_strip(h)["ids"].size() == before + 1; }))
    return ::testing::AssertionFailure() << "no new tab opened";
  h.eval("document.querySelector('#tabs .tab.active .tab-close').click();");
  if (!h.wait_until([&] { return tab_strip(h)["ids"].size() == before; }))
    return ::testing::AssertionFailure() << "the new tab did not close";
  return consistent(h);
}

// ---- the shell's host names -------------------------------------------------------------

// Every page request goes through the fixture server as its proxy, so that the shell's
// names, which a resolver such as systemd's maps to the loopback interface, would reach it
// if a guard let them through; nothing leaves 127.0.0.1.
void proxy_through(Harness& h) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(h.server().url("").c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
}

TEST(HostileGuards, ShellHostNamesAreRefusedInEverySpellingByEveryMethod) {
  Harness h;
  proxy_through(h);
  int reached = 0;
  h.server().route("/guard/reached", [&](auto&, auto&) {
    ++reached;
    return Response{200, "text/html", testing_support::page("Reached")};
  });
  const std::vector<std::string> hosts = {
      "ipc.localhost.",      "varnelle.localhost.", "ipc.localhost%2e", "VARNELLE.LOCALHOST.",
      "ipc.localhost..",     "sub.ipc.localhost",   "a.b.varnelle.localhost",
  };
  std::vector<std::string> targets;
  for (size_t n = 0; n < hosts.size(); ++n)
    targets.push_back("http://" + hosts[n] + ":" + std::to_string(h.server().port()) + "/guard/reached/" + std::to_string(n));
  h.server().route("/guard/redirect/", [&](const std::string& path, auto&) {
    size_t n = std::stoul(path.substr(path.rfind('/') + 1));
    return redirect_to(targets[n]);
  });
  h.server().route("/guard/refresh/", [&](const std::string& path, auto&) {
    size_t n = std::stoul(path.substr(path.rfind('/') + 1));
    return Response{200, "text/html", "<meta http-equiv=refresh content='0; url=" + targets[n] + "'><p>refresh</p>"};
  });
  h.server().route("/guard/main", [](auto&, auto&) {
    return Response{200, "text/html", testing_support::page("Guarded", "<p>guarded</p>")};
  });
  h.record_events();
  std::string main_url = h.server().url("/guard/main");
  type_address(h, main_url);
  ASSERT_TRUE(wait_loaded(h, 1, main_url));
  PolicyWatch asked(h.native(label(1)));
  EngineLog log;
  log.watch(h.native(label(1)));

  // Main-frame methods: each question must reach the guard and be refused; a navigation of
  // the page's own afterwards proves, by the engine's order, that none was let through.
  struct Method {
    const char* name;
    std::string (*script)(const std::string& target, size_t n);
  };
  const std::vector<Method> methods = {
      {"location", [](const std::string& t, size_t) { return "location.href = " + Json(t).dump() + ";"; }},
      {"link", [](const std::string& t, size_t) {
         return "const a = document.createElement('a'); a.href = " + Json(t).dump() + "; document.body.append(a); a.click();";
       }},
      {"form", [](const std::string& t, size_t) {
         return "const f = document.createElement('form'); f.method = 'post'; f.action = " + Json(t).dump() +
                "; document.body.append(f); f.submit();";
       }},
      {"redirect", [](const std::string&, size_t n) { return "location.href = '/guard/redirect/" + std::to_string(n) + "';"; }},
      {"refresh", [](const std::string&, size_t n) { return "location.href = '/guard/refresh/" + std::to_string(n) + "';"; }},
  };
  int round = 0;
  for (const Method& method : methods) {
    for (size_t n = 0; n < targets.size(); ++n) {
      SCOPED_TRACE(std::string(method.name) + " " + targets[n]);
      std::string marker = "/guard/reached/" + std::to_string(n);
      size_t questions = asked.uris.size();
      h.eval(label(1), method.script(targets[n], n));
      ASSERT_TRUE(h.wait_until([&] {
        for (size_t q = questions; q < asked.uris.size(); ++q)
          if (asked.uris[q].find(marker) != std::string::npos) return true;
        return false;
      })) << "the guard was never asked";
      std::string after = main_url + "?after=" + std::to_string(++round);
      h.eval(label(1), "location.href = " + Json(after).dump() + ";");
      auto got_through = [&] { return reached > 0 || log.committed_containing("/guard/reached"); };
      auto arrived = [&] { return !webkit_web_view_is_loading(h.native(label(1))) && engine_uri(h, label(1)) == after; };
      h.wait_until([&] { return got_through() || arrived(); });
      ASSERT_FALSE(got_through()) << "now showing " << engine_uri(h, label(1));
      ASSERT_TRUE(wait_loaded(h, 1, after));
    }
  }
  // New windows: none reaches the chrome, not even as a pop-up to block. An allowed one
  // afterwards, without the user's press, is the only pop-up the chrome reports blocked.
  for (size_t n = 0; n < targets.size(); ++n) {
    h.eval(label(1), "window.open(" + Json(targets[n]).dump() + "); const a = document.createElement('a'); a.href = " +
                         Json(targets[n]).dump() + "; a.target = '_blank'; document.body.append(a); a.click();");
  }
  h.eval(label(1), "window.open(" + Json(h.server().url("/guard/main?opened")).dump() + ");");
  ASSERT_TRUE(h.wait_js("document.getElementById('status').textContent.startsWith('Wanderpane blocked')"));
  EXPECT_EQ(h.eval("return document.getElementById('status').textContent;"),
            Json("Wanderpane blocked 1 pop-up from 127.0.0.1."));
  EXPECT_EQ(h.events("browser:open"), Json::array());

  EXPECT_EQ(reached, 0);
  for (const auto& load : log.loads) EXPECT_EQ(load.uri.find("/guard/reached"), std::string::npos) << load.uri;
  for (const Json& event : h.events("browser:page"))
    if (event["url"].is_string()) {
      EXPECT_EQ(event["url"].get<std::string>().find("/guard/reached"), std::string::npos);
    }
  EXPECT_EQ(chrome_shows(h)["address"].get<std::string>().find("localhost"), std::string::npos);
  EXPECT_TRUE(still_usable(h));
}

// ---- redirects with credentials ------------------------------------------------------

TEST(HostileGuards, RedirectsHandingOnCredentialsEndLikeARefusedLoad) {
  Harness h;
  int port = h.server().port();
  std::string landing = "127.0.0.1:" + std::to_string(port) + "/cred/landing";
  struct Case {
    std::string location;
    bool lands;
  };
  const std::vector<Case> cases = {
      {"http://user:secret@" + landing + "?0", false},
      {"http://user@" + landing + "?1", false},
      {"http://:secret@" + landing + "?2", false},
      {"//user:secret@" + landing + "?3", false},
      {"/cred/redirect/0", false},  // a plain hop first, then the credentials
      {"/cred/landing?5", true},
      {"http://" + landing + "?6", true},
      {"/cred/redirect/6", true},  // two plain hops
  };
  h.server().route("/cred/redirect/", [&](const std::string& path, auto&) {
    size_t n = std::stoul(path.substr(path.rfind('/') + 1));
    return redirect_to(cases[n].location);
  });
  h.server().route("/cred/landing", [](auto&, auto&) {
    return Response{200, "text/html", testing_support::page("Landing", "<p>credentials dropped</p>")};
  });
  h.server().route("/cred/start", [](auto&, auto&) {
    return Response{200, "text/html", testing_support::page("Start", "<p>start</p><script>window.marker = 1;</script>")};
  });
  std::string start = h.server().url("/cred/start");
  type_address(h, start);
  ASSERT_TRUE(wait_loaded(h, 1, start));
  EngineLog log;
  log.watch(h.native(label(1)));

  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].location);
    std::string from = h.server().url("/cred/redirect/" + std::to_string(n));
    size_t finished = log.finished();
    // Followed from a link of the page, as a visitor would.
    h.eval(label(1), "const a = document.createElement('a'); a.href = " + Json(from).dump() +
                         "; document.body.append(a); a.click();");
    if (cases[n].lands) {
      std::string query = cases[n].location.substr(cases[n].location.size() - 1);
      ASSERT_TRUE(settled_on(h, log, finished, h.server().url("/cred/landing?" + query)));
      h.eval(label(1), "history.back();");
      ASSERT_TRUE(wait_loaded(h, 1, start));
      continue;
    }
    // The load ends where it started: the page that was there stays, as it was.
    ASSERT_TRUE(settled_on(h, log, finished, start));
    EXPECT_FALSE(log.committed_containing("/cred/landing"));
    EXPECT_EQ(h.eval(label(1), "return window.marker;"), Json(1));
  }
  // Typed into the address field: the tab does not end on the landing page either.
  std::string typed = h.server().url("/cred/redirect/0");
  size_t finished = log.finished();
  type_address(h, typed);
  ASSERT_TRUE(h.wait_until([&] { return log.finished() > finished && !webkit_web_view_is_loading(h.native(label(1))); }));
  EXPECT_FALSE(log.committed_containing("/cred/landing?0"));
  EXPECT_NE(engine_uri(h, label(1)).find("/cred/"), std::string::npos);
  EXPECT_EQ(engine_uri(h, label(1)).find("/cred/landing?0"), std::string::npos);
  ASSERT_TRUE(h.wait_until([&] { return chrome_shows(h)["address"].get<std::string>().find("landing?0") == std::string::npos; }));
  EXPECT_TRUE(still_usable(h));
}

// ---- text direction -----------------------------------------------------------------

// Where the caption lays out its own words after a title: each letter of " - Wanderpane"
// right of the one before, and all of them right of the title.
constexpr const char* kCaptionOrder = R"js(
  const caption = document.getElementById("caption-title");
  const walker = document.createTreeWalker(caption, NodeFilter.SHOW_TEXT);
  let last = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) last = node;
  const suffix = " - Wanderpane";
  if (!last || !last.data.endsWith(suffix)) return "caption: " + caption.textContent;
  const start = last.data.length - suffix.length;
  const range = document.createRange();
  const left = (i) => { range.setStart(last, i); range.setEnd(last, i + 1); return range.getBoundingClientRect().left; };
  const letters = [...suffix].map((c, i) => start + i).filter((i) => last.data[i] !== " ").map(left);
  if (!letters.every((x, i) => i === 0 || x > letters[i - 1])) return "reordered: " + letters.join(" ");
  range.setStart(caption, 0);
  range.setEnd(last, start);
  if (letters[0] < range.getBoundingClientRect().right - 0.5) return "the title runs into the suffix";
  return "in order";
)js";

TEST(HostileGuards, PageTitlesKeepTheirTextDirectionToThemselves) {
  Harness h;
  h.server().route("/direction", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Start")}; });
  std::string page = h.server().url("/direction");
  type_address(h, page);
  ASSERT_TRUE(wait_loaded(h, 1, page));
  // Script expressions, set by the page as its title.
  const std::vector<std::string> titles = {
      "'\\u202edocument.exe'",                // an unclosed right-to-left override
      "'\\u202bembedded'",                    // an unclosed right-to-left embedding
      "'\\u2067isolate'",                     // an unclosed right-to-left isolate
      "'\\u2069\\u202estray close'",         // a stray isolate end, then an override
      "'line\\u2029\\u202ebreak'",           // a paragraph separator, then an override
      "'\\u05e9\\u05dc\\u05d5\\u05dd'",  // Hebrew
      "'\\u0627\\u0644\\u0639\\u0631\\u0628\\u064a\\u0629 123'",  // Arabic with digits
  };
  for (size_t n = 0; n < titles.size(); ++n) {
    SCOPED_TRACE(titles[n]);
    std::string mark = " #" + std::to_string(n);
    h.eval(label(1), "document.title = " + titles[n] + " + " + Json(mark).dump() + ";");
    ASSERT_TRUE(h.wait_js("document.getElementById('caption-title').textContent.includes(" + Json(mark).dump() + ")"));
    EXPECT_EQ(h.eval(kCaptionOrder), Json("in order"));
  }
  EXPECT_TRUE(still_usable(h));
}

// ---- frames ----------------------------------------------------------------------------

constexpr const char* kFramesPage = R"html(<!doctype html><title>Frames</title>
<script>
  window.loads = {};
  window.messages = [];
  addEventListener("message", (event) => messages.push(event.data));
  function loaded(frame) { loads[frame.id] = (loads[frame.id] || 0) + 1; }
</script>
<iframe id=srcdoc onload="loaded(this)" srcdoc="<p id=text>from srcdoc</p><iframe id=inner srcdoc='<b>nested</b>'></iframe>"></iframe>
<iframe id=blank onload="loaded(this)" src="about:blank"></iframe>
<iframe id=empty onload="loaded(this)"></iframe>
<iframe id=data onload="loaded(this)" src="data:text/html,<script>parent.postMessage('from data', '*')</script>"></iframe>
<iframe id=blob onload="loaded(this)"></iframe>
<script>
  const made = new Blob(["<p id=text>from blob</p>"], {type: "text/html"});
  document.getElementById("blob").src = URL.createObjectURL(made);
  window.marker = "original";
</script>)html";

TEST(HostileGuards, FramesOfEveryKindLoadWhileTheTopStaysOnHttp) {
  Harness h;
  h.server().route("/frames/main", [](auto&, auto&) { return Response{200, "text/html", kFramesPage}; });
  std::string main_url = h.server().url("/frames/main");
  type_address(h, main_url);
  ASSERT_TRUE(wait_loaded(h, 1, main_url));

  const char* all_loaded = R"js(Object.keys(loads).length === 5 && messages.includes("from data") &&
      document.getElementById("blob").contentDocument?.getElementById("text") &&
      document.getElementById("srcdoc").contentDocument?.getElementById("inner")?.contentDocument?.body?.textContent)js";
  ASSERT_TRUE(h.wait_js(label(1), all_loaded)) <<
      h.eval(label(1), "return {loads, messages};").dump();
  Json frames = h.eval(label(1), R"js(
    const text = (id) => document.getElementById(id).contentDocument?.getElementById("text")?.textContent ?? null;
    const blank = document.getElementById("blank").contentDocument;
    blank.designMode = "on";
    blank.body.innerHTML = "<b>edited</b>";
    const inner = document.getElementById("srcdoc").contentDocument.getElementById("inner").contentDocument;
    return {srcdoc: text("srcdoc"), blob: text("blob"), nested: inner?.body?.textContent ?? null,
            editable: blank.designMode + " " + blank.body.innerHTML,
            empty: document.getElementById("empty").contentDocument.readyState};
  )js");
  EXPECT_EQ(frames, (Json{{"srcdoc", "from srcdoc"}, {"blob", "from blob"}, {"nested", "nested"},
                          {"editable", "on <b>edited</b>"}, {"empty", "complete"}}));

  // The same kinds at the top: the tab never stays on them. Documents with a server answer
  // are refused before they replace the page; about:srcdoc, which has none, is left again.
  EngineLog log;
  log.watch(h.native(label(1)));
  struct Attempt {
    const char* name;
    std::string script;
    bool keeps_document;
  };
  const std::vector<Attempt> attempts = {
      {"blob location", "location.href = URL.createObjectURL(new Blob(['<p>top</p>'], {type: 'text/html'}));", true},
      {"blob link", "const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['x'], {type: 'text/html'}));"
                    " a.target = '_top'; document.body.append(a); a.click();", true},
      {"data location", "location.href = 'data:text/html,<p>top</p>';", true},
      {"data from a frame", "document.getElementById('srcdoc').contentWindow.eval(\"top.location = 'data:text/html,x'\");", true},
      {"srcdoc location", "location.href = 'about:srcdoc';", false},
      {"srcdoc replace", "location.replace('about:srcdoc');", false},
      {"srcdoc from a frame", "document.getElementById('srcdoc').contentWindow.eval(\"top.location = 'about:srcdoc'\");", false},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.name);
    size_t finished = log.finished();
    h.eval(label(1), attempt.script);
    ASSERT_TRUE(settled_on(h, log, finished, main_url));
    if (attempt.keeps_document) {
      EXPECT_EQ(h.eval(label(1), "return window.marker;"), Json("original"));
    }
    EXPECT_EQ(h.invoke("page_state", {{"id", 1}})["ok"]["url"], Json(main_url));
    ASSERT_TRUE(h.wait_js(label(1), "document.readyState === 'complete' && window.marker === 'original'"));
  }
  EXPECT_FALSE(log.committed_containing("blob:"));
  EXPECT_FALSE(log.committed_containing("data:"));
  EXPECT_EQ(chrome_shows(h)["address"], Json(main_url));
  EXPECT_TRUE(still_usable(h));
}

}  // namespace
}  // namespace hostile
