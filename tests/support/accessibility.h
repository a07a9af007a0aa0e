// Reads the display's accessible trees as a screen reader does, from a process of its own,
// while this process keeps its loop running to answer for its own objects. Once a document's
// tree has been read, the engine keeps that document's accessible objects up to date, which
// some faults of the engine need.
#pragma once

#include <gio/gio.h>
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

}  // namespace testing_support
