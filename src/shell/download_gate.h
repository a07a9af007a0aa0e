// What a child view's downloads are judged by: the start of its latest navigation, and the
// addresses its response decisions let download that the engine has not started yet.
// Internal to the shell layer. GUI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/web_view.h"

namespace shell {

// Remembers the user's input at the start of a navigation of `uri`, and whether the engine
// marked it as made by the user's gesture; a redirect to `uri` goes on with the latest
// navigation. A menu choice of that link is taken up by it.
void note_navigation_start(WebKitWebView* native, UserInput& input, bool redirect, bool engine_gesture,
                           const std::string& uri);
// A response for `uri`, or a download of it that starts at once (a link with the download
// attribute), ends the latest navigation of that address: its start, if one was noted. No later
// response can count as that navigation's.
std::optional<NavigationStart> end_navigation(WebKitWebView* native, const std::string& uri);
// The response decision lets a download of `uri` through; the engine starts it next.
void grant_download(WebKitWebView* native, const std::string& uri);

// Whether the view's response decision already let a download of `uri` through; the engine
// then starts it with that address. Uses the grant up.
bool take_download_grant(WebKitWebView* native, const std::string& uri);
// A response to download once the user allows it. The engine's load stops now: one held
// at its answer would keep a connection to its server, and the engine opens only a few at a
// time to one server, so the page and everything else from there would wait with it.
void defer_download(WebKitWebView* native, const std::string& uri);
// The user's word on the deferred downloads: each is asked for again as a download of the
// view, already granted, or forgotten.
void release_deferred(WebKitWebView* native, bool go);

}  // namespace shell
