// How the last run ended, kept by the program itself: the chrome's own record of a normal end
// is written to its local storage a moment before the program quits, and the engine can lose
// that last write at the exit. A small file in the data folder cannot be.
#pragma once

#include "pages/page_view.h"
#include "shell/app.h"

namespace varnelle {

// The `record_normal_end` command: the user is ending this run; the next start hears so.
Answer record_normal_end(shell::App& app);
// The `take_normal_end` command: whether the run before this one ended normally (`true` or
// `false`); the record goes, so that a later crash is not taken for a normal end.
Answer take_normal_end(shell::App& app);

}  // namespace varnelle
