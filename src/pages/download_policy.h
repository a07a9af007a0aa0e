// Downloads from page views: which of them may start, and the event that tells the chrome
// about each one ("browser:download").
#pragma once

#include <chrono>
#include <string>

#include "shell/app.h"
#include "url/url.h"

namespace varnelle {

// A page may start a download only this soon after the user's own press or key in its view.
inline constexpr auto kDownloadGestureWindow = std::chrono::seconds(1);

// Addresses a page makes itself (blob:, data:): a page view may follow them only to save them
// by a link's download attribute, never to show them.
bool saved_only(const url::Url& address);

// The page views' download hook: lets the download start when the user asked for it in that
// view; otherwise tells the chrome that it was blocked, naming the page's host.
bool allow_download(shell::App& app, shell::WebView& view, const shell::DownloadOffer& offer);
// The page views' display hook: http(s) pages, and in frames the documents a page made.
bool display_response(const std::string& uri);

std::string download_event_json(const shell::DownloadReport& report);
std::string blocked_download_json(const std::string& host);
// The shell's download hook: every report goes to the chrome.
void relay_download(shell::App& app, const shell::DownloadReport& report);

}  // namespace varnelle
