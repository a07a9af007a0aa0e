// The session bus and the accessibility bus, found before GTK opens the display instead of by
// it. Without a desktop session both are started through D-Bus autolaunch, and GTK's
// accessibility bridge (in gtk_init) and then the instance's registration would each wait for
// that in turn. Here the session bus's one shared connection is made first, which the instance
// then registers on; the accessibility bus is started from it on a thread while GTK opens the
// display, and its launcher announces it on the display, where the bridge and the engine look
// first.
#pragma once

namespace shell {

// Before gtk_init, once the environment is settled (the thread reads it); the first call
// connects and starts the search, later ones do nothing.
void start_finding_buses();

// Waits for the search, if one was started: before the instance and the engine ask for the buses.
void await_buses();

}  // namespace shell
