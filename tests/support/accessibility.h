// Reads the display's accessible trees as a screen reader does, from a process of its own,
// while this process keeps its loop running to answer for its own objects. Once a document's
// tree has been read, the engine keeps that document's accessible objects up to date, which
// some faults of the engine need.
#pragma once

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace testing_support {

// One line per accessible object: its depth, role and name in quotes ("5 dialog \"Added\"").
inline std::string read_accessible_trees(Harness& h) {
  GError* error = nullptr;
  GSubprocess* reader = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, VARNELLE_ACCESSIBLE_TREE, nullptr);
  if (!reader) {
    ADD_FAILURE() << "the accessible-tree reader: " << error->message;
    g_error_free(error);
    return "";
  }
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  g_subprocess_communicate_utf8_async(
      reader, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* outcome = static_cast<Outcome*>(data);
        char* out = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr) && out)
          outcome->text = out;
        g_free(out);
        outcome->done = true;
      },
      &outcome);
  bool finished = h.wait_until([&] { return outcome.done; }, std::chrono::seconds(60));
  if (!finished) {
    g_subprocess_force_exit(reader);
    h.wait_until([&] { return outcome.done; }, std::chrono::seconds(5));
    ADD_FAILURE() << "the accessible-tree reader did not finish";
  }
  g_object_unref(reader);
  return outcome.text;
}

// A screen reader for as long as it lives: it reads the trees once, then follows focus and
// text changes, reading each object they name, as one does while the user works.
class ScreenReader {
 public:
  explicit ScreenReader(Harness& h) {
    char pattern[] = "/tmp/varnelle-reader-XXXXXX";
    int fd = g_mkstemp(pattern);
    if (fd >= 0) close(fd);
    log_ = pattern;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_set_stdout_file_path(launcher, log_.c_str());
    GError* error = nullptr;
    reader_ = g_subprocess_launcher_spawn(launcher, &error, VARNELLE_ACCESSIBLE_TREE, "--follow", nullptr);
    g_object_unref(launcher);
    if (!reader_) {
      ADD_FAILURE() << "the screen reader: " << error->message;
      g_error_free(error);
      return;
    }
    if (!h.wait_until([&] { return said().find("\nfollowing\n") != std::string::npos; }, std::chrono::seconds(60)))
      ADD_FAILURE() << "the screen reader did not finish reading the trees";
  }
  ~ScreenReader() {
    if (reader_) {
      g_subprocess_force_exit(reader_);
      g_subprocess_wait(reader_, nullptr, nullptr);
      g_object_unref(reader_);
    }
    g_unlink(log_.c_str());
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Everything it read so far: the trees, then one line per event.
  std::string said() const {
    gchar* text = nullptr;
    std::string out;
    if (g_file_get_contents(log_.c_str(), &text, nullptr, nullptr)) out = text;
    g_free(text);
    return out;
  }

 private:
  std::string log_;
  GSubprocess* reader_ = nullptr;
};

}  // namespace testing_support
