// This session's downloads, as the shell owns them: the engine's download signals, the file
// on disk (saved under a partial name and renamed, never over an existing file when
// complete), and the desktop's ways to open a file or show it in its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/result.h"

namespace shell {

class App;
class WebView;

enum class DownloadState { running, done, failed, cancelled };

// What one download is at one moment.
struct DownloadReport {
  std::uint32_t id = 0;        // unique in this run of the program
  std::string name;            // the file name: as suggested while it runs, as saved once done
  DownloadState state = DownloadState::running;
  std::uint64_t received = 0;  // bytes
  std::uint64_t total = 0;     // bytes; 0 while the size is unknown
  std::string cause;           // why it failed
};

// Called on the GUI thread when a download starts, makes progress (a few times a second at
// most) and ends.
using DownloadHook = std::function<void(App&, const DownloadReport&)>;
// The desktop's answer to a request: done, or why not.
using DesktopDone = std::function<void(Result<void>)>;

// GUI thread only.
class Downloads {
 public:
  virtual ~Downloads() = default;
  virtual Result<void> cancel(std::uint32_t id) = 0;
  // The saved file, with the desktop's default application for it.
  virtual void open(std::uint32_t id, DesktopDone done) = 0;
  // The file manager on the download's folder, with the file selected where it can.
  virtual void reveal(std::uint32_t id, DesktopDone done) = 0;
  // Downloads `uri` as the user's act in `view`, after asking where with the file chooser
  // (the download folder first, the suggested plain name); the chooser confirms replacing a
  // file. Nothing is saved, or announced, when the user cancels.
  virtual void save_as(WebView& view, const std::string& uri) = 0;
  // The view's downloads that wait for the user's word go ahead, or are cancelled before a
  // byte is written and never reported; those the engine has yet to start follow.
  virtual void release_waiting(WebView& view, bool go) = 0;
  // Forgets the downloads that have ended (done, failed or cancelled), as the user clears
  // the list; their files stay where they are. Answers how many went.
  virtual std::size_t forget_finished() = 0;
};

// Where downloads go: the user's XDG download folder, or ~/Downloads when none is set (or it
// is set to the home folder itself, which is how the XDG settings switch a folder off).
std::string download_folder();

}  // namespace shell
