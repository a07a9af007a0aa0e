// The engine's policy questions about a child view: its navigations, the responses it gets
// (shown, refused or saved) and the new windows its page asks for. The hooks answer them.
// Internal to the shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/web_view.h"

namespace shell {

// The address a navigation decision is about, or "" when the engine gives none.
std::string action_uri(WebKitPolicyDecision* decision);

// Answers the view's policy questions and "create" requests by `hooks`, which live as long
// as the view; the main frame's document is judged by the top-document rules first.
void wire_child_policy(WebKitWebView* native, const ChildHooks* hooks);

}  // namespace shell
