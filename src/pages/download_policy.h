// Downloads from page views: which of them may start, and the event that tells the chrome
// about each one ("browser:download").
#pragma once

#include <chrono>
#include <string>

#include "pages/page_view.h"
#include "shell/app.h"
#include "url/url.h"

namespace varnelle {

// A page may start a download only this soon after the user's own press or key in its view.
inline constexpr auto kDownloadGestureWindow = std::chrono::seconds(1);
// A navigation that the engine marks as made while the page handled the user's press or key
// counts for it however long the page's process took to make it, up to this long after it: the
// longest the engine itself carries a gesture on (through a page's own requests).
inline constexpr auto kEngineGestureWindow = std::chrono::seconds(10);

// Addresses a page makes itself (blob:, data:): a page view may follow them only to save them
// by a link's download attribute, never to show them.
bool saved_only(const url::Url& address);

// A page that starts more downloads from one act of the user than this many waits for the
// user's answer with no more of them; the rest of its flood is refused.
inline constexpr int kMostWaitingDownloads = 32;

// The page views' download hook, bound to a tab id. A download starts when the user asked for
// it in that view: one per press or key (within a second, or as the engine marks it), one per
// choice in the view's menu, one for the user's own load of the page. Without the user the
// chrome hears that it was blocked, naming the page's host. A further download from the same
// act waits while the tab's information bar asks whether the page may download several files,
// and the answer holds for the page's origin until the program ends: allowed, they start;
// refused, they never do.
shell::DownloadVerdict judge_download(shell::App& app, TabId id, shell::WebView& view, const shell::DownloadOffer& offer);
// The page views' display hook: http(s) pages, and in frames the documents a page made.
bool display_response(const std::string& uri);

std::string download_event_json(const shell::DownloadReport& report);
std::string blocked_download_json(const std::string& host);
// The shell's download hook: every report goes to the chrome.
void relay_download(shell::App& app, const shell::DownloadReport& report);

}  // namespace varnelle
