// The app scheme: the five embedded files, served decompressed with their types, the policy
// on the document, and what that policy lets the chrome document do.
#include "support.h"

using namespace foundation;
using testing_support::Response;

namespace {

// The two literals join into one string, so the space that ends the first keeps the directives
// apart. It is compared whole, with the served header and with the configured value, so even a
// change of spacing or directive order fails the test.
const char* const kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self' varnelle-ipc: http://ipc.localhost";

// A loopback page for a page view.
shell::ViewRef open_loopback_page(Harness& h, std::uint32_t id, const std::string& path) {
  // The route is in place before the page is opened, because opening it starts the request for
  // this path.
  h.server().route(path, [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Loopback")}; });
  Json opened = h.invoke("open_page", {{"id", id}, {"url", h.server().url(path)}});
  // EXPECT rather than ASSERT here and below: GoogleTest's ASSERT macros return without a value
  // and so do not compile in a function that returns one.
  EXPECT_EQ(opened, Json({{"ok", nullptr}}));
  std::string label = "page-" + std::to_string(id);
  // A view that has not begun to load also reports that it is not loading, so a URI is required
  // too.
  EXPECT_TRUE(h.wait_until([&] {
    WebKitWebView* view = h.native(label);
    return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
  }));
  EXPECT_TRUE(h.wait_js(label, "document.readyState === 'complete' && document.title === 'Loopback'"));
  return h.app().find(label);
}

}  // namespace

TEST(FoundationScheme, AssetsComeDecompressedWithTheirTypes) {
  Harness h;
  // The keys resolve against the chrome document's own address, so each fetch goes through the app
  // scheme. Spreading the first eight bytes gives a plain array, which arrives as a JSON array of
  // numbers, and createImageBitmap succeeds only if the image really decodes.
  Json assets = h.eval(R"js(
    const keys = ['/index.html', '/assets/index-BnVH1nyN.js', '/assets/index-KryiUt41.css',
                  '/assets/brand-Cqnwv7Pr.png', '/assets/new-tab-top-nhWnkfez.jpg'];
    const out = {};
    for (const key of keys) {
      const r = await fetch(key);
      const bytes = new Uint8Array(await r.arrayBuffer());
      out[key] = {status: r.status, type: r.headers.get('content-type'), size: bytes.length,
                  head: [...bytes.slice(0, 8)], text: new TextDecoder().decode(bytes.slice(0, 200))};
    }
    const image = async (key) => { const b = await createImageBitmap(await (await fetch(key)).blob()); return [b.width, b.height]; };
    out.brandSize = await image('/assets/brand-Cqnwv7Pr.png');
    out.topSize = await image('/assets/new-tab-top-nhWnkfez.jpg');
    return out;
  )js");
  auto type_of = [&](const char* key) { return assets[key]["type"].get<std::string>(); };
  // rfind with position 0 is a prefix test, so a charset parameter after a text type is accepted.
  // The image types below must match completely.
  EXPECT_EQ(type_of("/index.html").rfind("text/html", 0), 0u) << type_of("/index.html");
  EXPECT_EQ(type_of("/assets/index-BnVH1nyN.js").rfind("text/javascript", 0), 0u);
  EXPECT_EQ(type_of("/assets/index-KryiUt41.css").rfind("text/css", 0), 0u);
  EXPECT_EQ(type_of("/assets/brand-Cqnwv7Pr.png"), "image/png");
  EXPECT_EQ(type_of("/assets/new-tab-top-nhWnkfez.jpg"), "image/jpeg");
  for (const char* key : {"/index.html", "/assets/index-BnVH1nyN.js", "/assets/index-KryiUt41.css",
                          "/assets/brand-Cqnwv7Pr.png", "/assets/new-tab-top-nhWnkfez.jpg"}) {
    EXPECT_EQ(assets[key]["status"], 200) << key;
    EXPECT_GT(assets[key]["size"].get<int>(), 100) << key;
  }
  // The decoded files themselves, not Brotli streams.
  std::string html = assets["/index.html"]["text"];
  // 15 is the length of "<!doctype html>"; the comparison ignores case and whatever follows.
  EXPECT_EQ(g_ascii_strncasecmp(html.c_str(), "<!doctype html>", 15), 0) << html;
  // The characters become numbers in the JSON array, so 'P' is compared as 80, next to 0x89 as
  // 137.
  EXPECT_EQ(assets["/assets/brand-Cqnwv7Pr.png"]["head"], Json::array({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}));
  EXPECT_EQ(assets["/assets/new-tab-top-nhWnkfez.jpg"]["head"][0], 0xff);
  EXPECT_EQ(assets["/assets/new-tab-top-nhWnkfez.jpg"]["head"][1], 0xd8);
  EXPECT_EQ(assets["brandSize"], Json::array({256, 256}));
  EXPECT_EQ(assets["topSize"], Json::array({2, 409}));
  // The stylesheet and script the document uses are the served ones.
  Json used = h.eval(R"js(
    return [document.styleSheets.length > 0 && document.styleSheets[0].href,
            document.styleSheets[0].cssRules.length > 10,
            location.href, document.querySelectorAll('#tabs .tab').length];
  )js");
  // The first element is the address itself, since && yields its right operand when the left one
  // is true.
  EXPECT_EQ(used, Json::array({"varnelle://localhost/assets/index-KryiUt41.css", true,
                               "varnelle://localhost/index.html", 1}));
}

TEST(FoundationScheme, DocumentCarriesThePolicyExactly) {
  Harness h;
  Json headers = h.eval(R"js(
    const policy = async (key) => (await fetch(key)).headers.get('content-security-policy');
    return [await policy('/index.html'), await policy('/assets/index-BnVH1nyN.js'), await policy('/assets/brand-Cqnwv7Pr.png')];
  )js");
  // headers.get gives null for a header that is absent, which arrives as JSON null: only the
  // document carries the policy, not the script or the image.
  EXPECT_EQ(headers, Json::array({kPolicy, nullptr, nullptr}));
  EXPECT_EQ(h.app().config().content_security_policy, kPolicy);
}

TEST(FoundationScheme, UnknownPathsAreRefused) {
  Harness h;
  // The near misses are a name one letter short and a real path in another case, so neither prefix
  // nor case-insensitive matching would pass. An error status and a rejected fetch both count as
  // refusal.
  Json answers = h.eval(R"js(
    const out = [];
    for (const key of ['/assets/missing.js', '/index.htm', '/ASSETS/index-BnVH1nyN.js'])
      out.push(await fetch(key).then(r => r.ok ? 'served' : 'status ' + r.status, () => 'refused'));
    return out;
  )js");
  for (const auto& answer : answers) EXPECT_NE(answer, "served");
}

TEST(FoundationScheme, PageViewCannotReachTheAppScheme) {
  Harness h;
  open_loopback_page(h, 101, "/plain");
  // A frame's load event does not prove that the document was shown, so the frame counts only if
  // its body can be read and contains 'caption'. The timer covers a frame that never fires the
  // event; once the promise is settled, a later resolve changes nothing.
  Json reached = h.eval("page-101", R"js(
    const fetched = await fetch('varnelle://localhost/index.html').then(r => 'status ' + r.status, () => 'refused');
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('refused');
      img.src = 'varnelle://localhost/assets/brand-Cqnwv7Pr.png';
    });
    const frame = await new Promise((resolve) => {
      const f = document.createElement('iframe');
      f.onload = () => { let body = null; try { body = f.contentDocument && f.contentDocument.body.innerHTML; } catch (e) {}
                         resolve(body && body.includes('caption') ? 'shown' : 'not shown'); };
      f.src = 'varnelle://localhost/index.html';
      document.body.append(f);
      setTimeout(() => resolve('not shown'), 3000);
    });
    return [fetched, image, frame];
  )js");
  EXPECT_EQ(reached, Json::array({"refused", "refused", "not shown"}));

  // Navigating the page view itself there is refused as well: it stays on its page.
  h.eval("page-101", "location.href = 'varnelle://localhost/index.html'; return null;");
  // Assigning location.href only starts a navigation, so the loop gets time to carry it out or
  // refuse it before the address is read.
  h.pump(300ms);
  EXPECT_EQ(h.eval("page-101", "return location.href;"), h.server().url("/plain"));
}

TEST(FoundationPolicy, DataImageLoadsForeignImageDoesNot) {
  Harness h;
  // The body is just the eight-byte PNG signature, which does not decode, so onerror would fire
  // even if the request went out. The zero hit count at the end is what shows that the policy
  // stopped it beforehand.
  h.server().route("/dot.png", [](auto&, auto&) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    return Response{200, "image/png", std::string(reinterpret_cast<const char*>(png), sizeof png)};
  });
  // dump() turns the loopback address into a quoted, escaped string literal that fits between the
  // two halves of the script.
  Json loads = h.eval(R"js(
    const load = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(['loaded', img.naturalWidth]);
      img.onerror = () => resolve(['refused', 0]);
      img.src = src;
      document.body.append(img);
    });
    const dot = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    return [await load(dot), await load()js" + Json(h.server().url("/dot.png")).dump() + R"js()];
  )js");
  // Parsed from text because a braced list of pairs that each start with a string would become a
  // JSON object, not an array of arrays.
  EXPECT_EQ(loads, Json::parse(R"([["loaded", 1], ["refused", 0]])"));
  EXPECT_EQ(h.server().hits("/dot.png"), 0);
}

TEST(FoundationPolicy, InlineScriptAndStyleAddedAtRunTimeDoNotApply) {
  Harness h;
  // The listener is added before the three attempts so that no report is missed. The loop ends at
  // three violations or after 100 waits of 20 ms, about two seconds, so a missing report delays
  // the result but does not hang it.
  Json outcome = h.eval(R"js(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const before = getComputedStyle(document.querySelector('#status')).color;
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.body.append(script);
    const style = document.createElement('style');
    style.textContent = '#status { color: rgb(1, 2, 3) !important; }';
    document.head.append(style);
    const handler = document.createElement('div');
    handler.setAttribute('onclick', 'window.__handlerRan = true');
    document.body.append(handler);
    handler.click();
    // Both refusals are reported before this resolves.
    for (let i = 0; i < 100 && violations.length < 3; ++i) await new Promise(r => setTimeout(r, 20));
    return {ran: window.__inlineRan === true, handler: window.__handlerRan === true,
            styled: getComputedStyle(document.querySelector('#status')).color === 'rgb(1, 2, 3)',
            unchanged: getComputedStyle(document.querySelector('#status')).color === before,
            violations: violations.length};
  )js");
  EXPECT_EQ(outcome["ran"], false);
  EXPECT_EQ(outcome["handler"], false);
  EXPECT_EQ(outcome["styled"], false);
  EXPECT_EQ(outcome["unchanged"], true);
  // Two reports are enough here, although the loop waits for a third; the flags and colours above
  // check each of the three attempts by its effect.
  EXPECT_GE(outcome["violations"].get<int>(), 2);
}
