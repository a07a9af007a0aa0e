/*
 * Wraps each posted step in a one-shot idle source on the given context, whose destroy notify
 * frees the job.
 */
#include "shell/gui_queue.h"

namespace shell {
namespace {

struct Job {
  std::function<void()> step;
  std::function<void()> dropped;
  bool ran = false;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->ran = true;
  job->step();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  // GLib calls this after a run too, so `ran` keeps `dropped` to discarded steps.
  if (!job->ran && job->dropped) job->dropped();
  delete job;
}

}  // namespace

GuiQueue::GuiQueue(GMainContext* context) : context_(context) {}

Result<void> GuiQueue::post(std::function<void()> step, std::function<void()> dropped) {
  // Neither callback runs on this failure.
  if (!accepting_) return fail("The event loop is no longer running.");
  GSource* source = g_idle_source_new();
  // At the default idle priority, steps would wait behind busier sources.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, new Job{std::move(step), std::move(dropped)}, free_job);
  g_source_attach(source, context_);
  // The context keeps its own reference.
  g_source_unref(source);
  return {};
}

}  // namespace shell
