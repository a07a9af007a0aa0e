// What a child view's main frame may keep at its top. The engine asks its navigation question
// of every frame alike without saying which one navigates; the main frame's own document is
// judged again here: the server redirects that led to it, and what commits.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell {

// What the main frame may keep at its top.
struct TopDocumentRules {
  // May the main frame keep this document? Asked once the server has answered and again when
  // a document commits without an answer (about: documents).
  std::function<bool(const std::string& uri)> document;
  // A server redirect of the main frame's document, with its Location as the server wrote it
  // and the address that sent it; false refuses the redirected document.
  std::function<bool(const std::string& location, const std::string& from)> redirect;
};

// The rest of a response's answer, once the redirects that led to it are known and allowed:
// true when it took the decision, false leaves it to be used.
using ResponseAnswer = std::function<bool(WebKitWebView*, WebKitResponsePolicyDecision*)>;

// Starts following the main frame's loads of a new child view.
void watch_top_document(WebKitWebView* native, TopDocumentRules rules, ResponseAnswer answer);

// The response to the main frame's own document, before anything else answers it: true when
// it was taken, refused because a server redirect on the way was refused, or held until the
// network process has reported every redirect (then `answer` finishes it).
bool judge_top_redirects(WebKitWebView* native, WebKitResponsePolicyDecision* decision);

// A main-frame load event. A document that commits although the view may not keep it (the
// engine asks no response question for about: documents) is left again at once, back to
// the last document the view kept. Answers whether the view keeps the committed document.
bool note_top_load(WebKitWebView* native, WebKitLoadEvent event);

// The view is going away: a held response is refused.
void forget_top_document(WebKitWebView* native);

}  // namespace shell
