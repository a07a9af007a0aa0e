// The partial files of downloads still running, listed in the program's data folder: a run
// that is killed leaves its files behind, and the next start removes exactly those.
#pragma once

#include <set>
#include <string>

namespace shell {

class UnfinishedDownloads {
 public:
  UnfinishedDownloads() = default;
  ~UnfinishedDownloads();
  UnfinishedDownloads(const UnfinishedDownloads&) = delete;
  UnfinishedDownloads& operator=(const UnfinishedDownloads&) = delete;

  // Takes the list in `folder` for this run and removes what an earlier run left in it. When
  // another run holds the list (two programs on one data folder), this one keeps none.
  void take(const std::string& folder);
  void add(const std::string& partial);
  void remove(const std::string& partial);

 private:
  void write() const;

  int lock_ = -1;
  std::string list_;
  std::set<std::string> partials_;
};

// Whether a path names a file of partial_file_template's shape: the only files removed.
bool looks_like_partial_file(const std::string& path);

}  // namespace shell
