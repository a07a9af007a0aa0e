// The engine's sandbox for web processes: each page process runs under bubblewrap, with no
// home folder and a session bus only through a filtering proxy; and every web process, in the
// sandbox or not, gives up its capabilities as it starts.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

// Empty when bubblewrap can make the namespaces the engine asks of it on this machine;
// otherwise why not. Runs bubblewrap once, with `bwrap` as the program to run.
std::string sandbox_unavailable(const std::string& bwrap = "/usr/bin/bwrap");

// Starts the trial run of bubblewrap (sandbox_unavailable) on a thread of its own, so that it
// overlaps the display's opening instead of delaying the first web process; the first call
// starts it, later ones do nothing. sandbox_web_processes waits for its answer.
void start_sandbox_trial();

// Before any web process starts, after the display is open: turns the sandbox on where it can
// run; where it cannot (bubblewrap cannot, or a bus it would proxy is gone), says so once on
// standard error and leaves the web processes as they are. Either way has every web process
// load the module that drops its capabilities; a program that holds some and cannot find the
// module says so.
void sandbox_web_processes(WebKitWebContext* context, bool wanted);

}  // namespace shell
