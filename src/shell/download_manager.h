// The shell's download manager. Internal to the shell layer; the rest of the program sees
// Downloads and the download hook.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>

#include "shell/session_downloads.h"
#include "downloads/unfinished_downloads.h"
#include "shell/web_view.h"

namespace shell {

class DownloadManager final : public Downloads {
 public:
  using ViewOf = std::function<ViewRef(WebKitWebView*)>;
  DownloadManager(App& app, DownloadHook hook, ViewOf view_of);
  // Quitting: whatever still runs is cancelled and its partial file removed.
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Once this run is known to be the program's (not a launch handing over): removes what a
  // killed run left behind, and lists this run's partial files from now on.
  void take_unfinished_list();

  Result<void> cancel(std::uint32_t id) override;
  void open(std::uint32_t id, DesktopDone done) override;
  void reveal(std::uint32_t id, DesktopDone done) override;
  void save_as(WebView& view, const std::string& uri) override;
  void release_waiting(WebView& view, bool go) override;
  std::size_t forget_finished() override;

  struct Entry;

 private:
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  DownloadVerdict admit(WebKitDownload* download);
  void track(WebKitDownload* download, bool waiting);
  Entry* find(std::uint32_t id);

  App& app_;
  DownloadHook hook_;
  ViewOf view_of_;
  gulong started_handler_ = 0;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, std::unique_ptr<Entry>> entries_;
  UnfinishedDownloads unfinished_;
};

}  // namespace shell
