/*
 * Decides what the engine may do with a child view's navigations, responses and new windows.
 * on_child_policy sends a response to decide_response and offers any other decision first to the
 * link hook, then to the new-window or navigation hook. An allowed navigation is noted with the
 * user's input; answer_response later ends that note and passes it to the download hook with the
 * offer. The top-document watch may take a response first, and wire_child_policy gives it
 * answer_response too, so both paths use the same judgement.
 */
#include "shell/child_policy.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "loads/top_document.h"
#include "shell/download_gate.h"
#include "shell/view_record.h"

namespace shell {

// Fit for navigation and new-window decisions only, which share one decision type; a response
// decision has no action to read.
std::string action_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  return uri ? uri : "";
}

namespace {

// What the engine would save instead of showing: an attachment, or a type it has no viewer for.
bool engine_would_save(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  // A missing or unparsable Content-Disposition counts as no attachment. Only after success do
  // `disposition` and `params` hold memory to free.
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, &params)) return false;
  // The comparison ignores case: "Attachment; filename=a.pdf" gives "Attachment" and matches,
  // "inline" does not.
  bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  g_hash_table_unref(params);
  return attachment;
}

bool main_resource(WebKitResponsePolicyDecision* decision) {
  return webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE;
}

// Whether the main frame may show the document it was answered with.
bool top_may_show(WebKitResponsePolicyDecision* decision, const std::string& address, const ChildHooks* hooks) {
  // The document hook judges only the main frame's own document; other responses pass.
  if (!main_resource(decision)) return true;
  return !hooks->document || hooks->document(address);
}

// A response whose redirects are known and allowed: true when it was taken, false leaves it
// to the engine's own answer.
bool answer_response(WebKitWebView* native, WebKitResponsePolicyDecision* response_decision, const ChildHooks* hooks) {
  auto* decision = WEBKIT_POLICY_DECISION(response_decision);
  ViewRef view = ref_from(native);
  const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
  std::string address = uri ? uri : "";
  // The note is ended whatever the verdict will be. The result may be empty, so a download hook
  // must accept an offer without a navigation.
  std::optional<NavigationStart> navigation = end_navigation(native, address);
  if (engine_would_save(response_decision)) {
    // With no view or no download hook the verdict is refuse, so nothing is saved unasked.
    DownloadVerdict verdict = view && hooks->download
                                  ? hooks->download(*view, DownloadOffer{address, navigation, main_resource(response_decision)})
                                  : DownloadVerdict::refuse;
    if (verdict == DownloadVerdict::start) {
      // The grant is recorded before the engine is told to download, because the download it then
      // starts is matched to the grant by this address.
      grant_download(native, address);
      webkit_policy_decision_download(decision);
    } else {
      // Waiting and refusing both ignore this response; they differ only in the defer_download
      // call.
      if (verdict == DownloadVerdict::wait) defer_download(native, address);
      webkit_policy_decision_ignore(decision);
    }
    return true;
  }
  // The document hook is asked first, and its refusal skips the display hook. A missing display
  // hook allows the response, but one that is set needs a view to ask about.
  if (top_may_show(response_decision, address, hooks) && (!hooks->display || (view && hooks->display(*view, address))))
    return false;
  webkit_policy_decision_ignore(decision);
  return true;
}

gboolean decide_response(WebKitWebView* native, WebKitPolicyDecision* decision, const ChildHooks* hooks) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // A response that judge_top_redirects takes must not be answered a second time here.
  if (judge_top_redirects(native, response_decision)) return TRUE;
  return answer_response(native, response_decision, hooks) ? TRUE : FALSE;
}

// Remembers the user's input at the start of a navigation; a redirect goes on with the
// navigation it belongs to.
void note_navigation_start(WebKitWebView* native, WebKitPolicyDecision* decision) {
  ViewRef view = ref_from(native);
  if (!view) return;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // The qualifier reaches the five-argument function in namespace shell, whose name this
  // two-argument one hides.
  shell::note_navigation_start(native, view->input(), webkit_navigation_action_is_redirect(action),
                               webkit_navigation_action_is_user_gesture(action), action_uri(decision));
}

// A link that the user (or the page's own click event) followed with a mouse button.
std::optional<LinkClick> link_click(WebKitPolicyDecision* decision, const std::string& uri) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return std::nullopt;
  guint button = webkit_navigation_action_get_mouse_button(action);
  // Button 0 means no mouse button was involved, as when a link is followed with Enter. A middle
  // click with Ctrl held gives button 2, control true and shift false.
  if (button == 0) return std::nullopt;
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  return LinkClick{uri, button, (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0};
}

// True means the link hook dealt with the click, and the caller then drops the engine's
// navigation. On false the ordinary new-window and navigation rules apply.
bool take_link(WebKitWebView* native, WebKitPolicyDecision* decision, const std::string& uri, const ChildHooks* hooks) {
  if (!hooks->link) return false;
  std::optional<LinkClick> click = link_click(decision, uri);
  ViewRef view = ref_from(native);
  return click && view && hooks->link(*view, *click);
}

gboolean on_child_policy(WebKitWebView* native, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(native, decision, hooks);
  std::string uri = action_uri(decision);
  // Links are tried before the new-window case, so a mouse click on a link with target="_blank"
  // reaches the link hook first.
  if (take_link(native, decision, uri, hooks)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The engine's own window is refused with or without a hook, which gets only the address.
    if (hooks->new_window) hooks->new_window(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Without a navigation hook the navigation is refused. The start is noted only for an allowed
  // one, before the engine goes on to fetch it.
  if (hooks->navigation && hooks->navigation(uri)) {
    note_navigation_start(native, decision);
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A script's window.open() reaches "create" without a policy decision first. The engine wants
// the view it loads the window in, related to this one, or nothing.
GtkWidget* on_child_create(WebKitWebView* native, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  const char* given = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = given ? given : "";
  // Without a popup hook a window is no more than an address for new_window, so an empty one is
  // dropped; the popup hook below is given the empty address too.
  if (!hooks->popup) {
    if (hooks->new_window && !uri.empty()) hooks->new_window(uri);
    return nullptr;
  }
  ViewRef opener = ref_from(native);
  ViewRef popup = opener ? hooks->popup(*opener, uri) : nullptr;
  // Null tells the engine that no window opens.
  return popup && popup->alive() ? GTK_WIDGET(popup->native()) : nullptr;
}

}  // namespace

void wire_child_policy(WebKitWebView* native, const ChildHooks* hooks) {
  // The callback keeps only the `hooks` pointer and gets the view as an argument, so it relies on
  // nothing but the hooks living as long as the view.
  watch_top_document(native, {hooks->document, hooks->redirect}, [hooks](WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    return answer_response(view, decision, hooks);
  });
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_child_policy), const_cast<ChildHooks*>(hooks));
  g_signal_connect(native, "create", G_CALLBACK(on_child_create), const_cast<ChildHooks*>(hooks));
}

}  // namespace shell
