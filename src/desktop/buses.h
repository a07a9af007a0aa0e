// The session bus and the accessibility bus, looked for while GTK opens the display instead of
// after it. Without a desktop session both are started through D-Bus autolaunch; GTK's
// accessibility bridge, in gtk_init, and then the instance's registration would each wait for
// that in turn. Found first on a thread, the bridge reads the accessibility bus from the
// display, where its launcher announces it, and the instance takes the session bus connection
// already made.
#pragma once

namespace shell {

// Before gtk_init, once the environment is settled (the thread reads it); the first call
// starts the search, later ones do nothing.
void start_finding_buses();

// Waits for the search, if one was started: before the instance and the engine ask for the buses.
void await_buses();

}  // namespace shell
