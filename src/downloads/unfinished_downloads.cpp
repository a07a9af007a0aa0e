/*
 * Keeps a list on disk of the partial files in progress, so that a later run can delete what an
 * interrupted one left behind. `take` comes first: it gets the folder's lock and clears the
 * leftovers. Adding and removing then rewrite the list, and do nothing without the lock.
 */
#include "downloads/unfinished_downloads.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

namespace shell {

// Guards the deletion in `take`: a listed line is unlinked only if it is an absolute path whose
// name has the shape of our partial files.
bool looks_like_partial_file(const std::string& path) {
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kRandom = 6;  // g_mkstemp's XXXXXX
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (!path.starts_with('/') || name.size() < 1 + 1 + 1 + kRandom + kEnd.size() || name[0] != '.' ||
      !name.ends_with(kEnd))
    return false;
  // For ".a.pdf.Ab12Cd.part", 18 bytes long, this is 18 - 5 - 6 - 1 = 6, the dot before the random
  // part.
  std::size_t dot = name.size() - kEnd.size() - kRandom - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 1 + kRandom; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

UnfinishedDownloads::~UnfinishedDownloads() {
  if (lock_ >= 0) close(lock_);
}

void UnfinishedDownloads::take(const std::string& folder) {
  if (lock_ >= 0 || g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
  std::string lock_path = folder + "/unfinished-downloads.lock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return;
  // Does not wait: while another process holds the lock, its listed files are still being written
  // and must not be deleted. The kernel drops the lock when its holder ends, even by a crash.
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    return;
  }
  lock_ = lock;
  list_ = folder + "/unfinished-downloads";
  gchar* text = nullptr;
  if (g_file_get_contents(list_.c_str(), &text, nullptr, nullptr)) {
    std::istringstream lines(text);
    for (std::string path; std::getline(lines, path);) {
      if (!looks_like_partial_file(path)) continue;
      g_unlink(path.c_str());
      g_unlink((path + ".wkdownload").c_str());  // the engine's working copy beside it
    }
    g_free(text);
  }
  g_unlink(list_.c_str());
}

void UnfinishedDownloads::add(const std::string& partial) {
  if (lock_ < 0) return;
  partials_.insert(partial);
  write();
}

void UnfinishedDownloads::remove(const std::string& partial) {
  if (lock_ < 0 || partials_.erase(partial) == 0) return;
  write();
}

void UnfinishedDownloads::write() const {
  if (partials_.empty()) {
    g_unlink(list_.c_str());
    return;
  }
  std::string text;
  for (const auto& path : partials_) text += path + "\n";
  g_file_set_contents(list_.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace shell
