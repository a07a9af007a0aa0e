#include "loads/top_document.h"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

namespace shell {
namespace {

constexpr const char* kStateKey = "varnelle-top-document";
constexpr const char* kRecordKey = "varnelle-main-resource";

// A main-frame document's load as the network process reports it. Its reports travel apart
// from the page's own, so they are counted here and matched with the page's count of
// redirects before the server's answer is judged.
struct ResourceRecord {
  int redirects = 0;
  bool refused = false;   // the redirect hook refused one of the redirects
  bool answered = false;  // the server's final answer has arrived
};

struct TopDocument {
  WebKitWebView* native = nullptr;
  TopDocumentRules rules;
  ResponseAnswer answer;
  std::string kept;                          // the last document the main frame kept
  int redirects = 0;                         // of the load in progress, as the page reports them
  WebKitWebResource* resource = nullptr;     // the latest main resource, with its record
  WebKitResponsePolicyDecision* held = nullptr;

  ~TopDocument() {
    if (held) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(held));
      g_object_unref(held);
    }
    if (resource) g_object_unref(resource);
  }
};

TopDocument* state_of(WebKitWebView* native) {
  return static_cast<TopDocument*>(g_object_get_data(G_OBJECT(native), kStateKey));
}

ResourceRecord* record_of(WebKitWebResource* resource) {
  return resource ? static_cast<ResourceRecord*>(g_object_get_data(G_OBJECT(resource), kRecordKey)) : nullptr;
}

// Whether every redirect that led to the answer has been reported by the network process.
bool redirects_known(const TopDocument& top) {
  if (top.redirects == 0) return true;
  const ResourceRecord* record = record_of(top.resource);
  return record && (record->redirects >= top.redirects || record->answered);
}

bool redirect_refused(const TopDocument& top) {
  const ResourceRecord* record = record_of(top.resource);
  return top.redirects > 0 && record && record->refused;
}

void release_if_known(TopDocument& top) {
  if (!top.held || !redirects_known(top)) return;
  WebKitResponsePolicyDecision* decision = top.held;
  top.held = nullptr;
  if (redirect_refused(top))
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  else if (!top.answer || !top.answer(top.native, decision))
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  g_object_unref(decision);
}

void on_sent_request(WebKitWebResource* resource, WebKitURIRequest*, WebKitURIResponse* redirect, gpointer native) {
  TopDocument* top = state_of(WEBKIT_WEB_VIEW(native));
  ResourceRecord* record = record_of(resource);
  if (!top || !redirect || !record) return;
  ++record->redirects;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(redirect);
  const char* location = headers ? soup_message_headers_get_one(headers, "Location") : nullptr;
  const char* from = webkit_uri_response_get_uri(redirect);
  if (location && top->rules.redirect && !top->rules.redirect(location, from ? from : "")) record->refused = true;
  if (resource == top->resource) release_if_known(*top);
}

void on_answered(WebKitWebResource* resource, GParamSpec*, gpointer native) {
  TopDocument* top = state_of(WEBKIT_WEB_VIEW(native));
  if (!top) return;
  if (ResourceRecord* record = record_of(resource)) record->answered = true;
  if (resource == top->resource) release_if_known(*top);
}

void on_resource(WebKitWebView* native, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  auto* top = static_cast<TopDocument*>(data);
  if (resource != webkit_web_view_get_main_resource(native)) return;
  g_object_set_data_full(G_OBJECT(resource), kRecordKey, new ResourceRecord,
                         [](gpointer record) { delete static_cast<ResourceRecord*>(record); });
  // Resources may outlive their view: the handlers go with the view.
  g_signal_connect_object(resource, "sent-request", G_CALLBACK(on_sent_request), native, GConnectFlags(0));
  g_signal_connect_object(resource, "notify::response", G_CALLBACK(on_answered), native, GConnectFlags(0));
  if (top->resource) g_object_unref(top->resource);
  top->resource = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
  release_if_known(*top);
}

// Back to the last document the main frame kept: from the back-forward cache when it is the
// entry before, so that it returns as it was.
void leave(WebKitWebView* native, const TopDocument& top) {
  if (top.kept.empty()) {
    webkit_web_view_stop_loading(native);
    return;
  }
  WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(native));
  const char* back_uri = back ? webkit_back_forward_list_item_get_uri(back) : nullptr;
  if (back_uri && top.kept == back_uri)
    webkit_web_view_go_back(native);
  else
    webkit_web_view_load_uri(native, top.kept.c_str());
}

}  // namespace

void watch_top_document(WebKitWebView* native, TopDocumentRules rules, ResponseAnswer answer) {
  auto* top = new TopDocument;
  top->native = native;
  top->rules = std::move(rules);
  top->answer = std::move(answer);
  g_object_set_data_full(G_OBJECT(native), kStateKey, top, [](gpointer state) { delete static_cast<TopDocument*>(state); });
  g_signal_connect(native, "resource-load-started", G_CALLBACK(on_resource), top);
}

bool judge_top_redirects(WebKitWebView* native, WebKitResponsePolicyDecision* decision) {
  TopDocument* top = state_of(native);
  if (!top || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  if (!redirects_known(*top)) {
    // The page cannot ask again before this is answered; one held answer at a time.
    if (top->held) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(top->held));
      g_object_unref(top->held);
    }
    top->held = WEBKIT_RESPONSE_POLICY_DECISION(g_object_ref(decision));
    return true;
  }
  if (!redirect_refused(*top)) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool note_top_load(WebKitWebView* native, WebKitLoadEvent event) {
  TopDocument* top = state_of(native);
  if (!top) return true;
  if (event == WEBKIT_LOAD_STARTED) top->redirects = 0;
  if (event == WEBKIT_LOAD_REDIRECTED) ++top->redirects;
  if (event != WEBKIT_LOAD_COMMITTED) return true;
  const char* uri = webkit_web_view_get_uri(native);
  std::string committed = uri ? uri : "";
  // The engine's own empty document, which it shows for a port it keeps closed: no page can
  // navigate the top there (the navigation hook refuses about:blank), and the load is a failure
  // that others report.
  if (committed == "about:blank") return true;
  if (top->rules.document && !top->rules.document(committed)) {
    leave(native, *top);
    return false;
  }
  top->kept = committed;
  return true;
}

void forget_top_document(WebKitWebView* native) {
  TopDocument* top = state_of(native);
  if (!top || !top->held) return;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(top->held));
  g_object_unref(top->held);
  top->held = nullptr;
}

}  // namespace shell
