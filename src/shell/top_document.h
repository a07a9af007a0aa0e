// What a child view's main frame may keep at its top. The engine asks its navigation question
// of every frame alike without saying which one navigates; the main frame's own document is
// judged again here, once the server has answered and once it has committed.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// Starts following the main frame's loads of a new child view; `hooks` lives as long as it.
void watch_top_document(WebKitWebView* native, const ChildHooks* hooks);

// The response question: true when it was taken (refused, or held until the server
// redirects that led to it are all known); false leaves it to the engine.
bool judge_top_response(WebKitWebView* native, WebKitResponsePolicyDecision* decision);

// A main-frame load event. A document that commits although the view may not keep it (the
// engine asks no response question for about: documents) is left again at once, back to
// the last document the view kept. Answers whether the view keeps the committed document.
bool note_top_load(WebKitWebView* native, WebKitLoadEvent event);

// The view is going away: a held response is refused.
void forget_top_document(WebKitWebView* native);

}  // namespace shell
