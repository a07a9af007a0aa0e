/*
 * Keeps an empty marker file whose presence alone is the record: one command creates it, the other
 * tests for it and deletes it, so one record answers for one start. Both commands answer with JSON
 * text.
 */
#include "app/normal_end.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

#include <memory>

namespace varnelle {
namespace {

constexpr const char* kRecordName = "ended-normally";

// Beside the engine's own data, in the program's data folder.
std::string record_path() {
  std::unique_ptr<char, decltype(&g_free)> path(
      g_build_filename(g_get_user_data_dir(), g_get_prgname(), kRecordName, nullptr), g_free);
  return path.get();
}

}  // namespace

Answer record_normal_end(shell::App&) {
  std::string path = record_path();
  std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
  GError* error = nullptr;
  // Writing the file does not create its folder, so that comes first. A failed folder leaves
  // `error` null and its reason in errno.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0 || !g_file_set_contents(path.c_str(), "", 0, &error)) {
    std::string why = error ? error->message : g_strerror(errno);
    if (error) g_error_free(error);
    return shell::fail("The end of this session could not be recorded: " + why);
  }
  return std::string("null");
}

Answer take_normal_end(shell::App&) {
  std::string path = record_path();
  bool ended = g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
  if (ended) g_remove(path.c_str());
  return std::string(ended ? "true" : "false");
}

}  // namespace varnelle
