// What a child view's downloads are judged by: the start of its latest navigation, and the
// addresses its response decisions let download that the engine has not started yet.
// Internal to the shell layer. GUI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/web_view.h"

namespace shell {

// Remembers the user's input at the start of a navigation of `uri`; a redirect goes on with
// the navigation it belongs to. A menu choice of that link is taken up by it.
void note_navigation_start(WebKitWebView* native, UserInput& input, bool redirect, const std::string& uri);
// A response ends the navigation it answers: its start, if one was noted.
std::optional<NavigationStart> end_navigation(WebKitWebView* native);
// The response decision lets a download of `uri` through; the engine starts it next.
void grant_download(WebKitWebView* native, const std::string& uri);

// Whether the view's response decision already let a download of `uri` through; the engine
// then starts it with that address. Uses the grant up.
bool take_download_grant(WebKitWebView* native, const std::string& uri);
// A download that starts at once (a link with the download attribute) ends the navigation
// that led to it, so no later response can count as that navigation's.
void forget_navigation_start(WebKitWebView* native);

}  // namespace shell
