// Loaded by the engine into every web process before it loads anything: the process gives up
// every capability it was started with. The engine's sandbox does not: a program run as root
// hands root's capabilities to bubblewrap, which keeps them for the process it starts.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <webkit2/webkit-web-extension.h>

namespace {

bool holds_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return true;
  for (const auto& set : data)
    if (set.effective || set.permitted || set.inheritable) return true;
  return false;
}

void drop_capabilities() {
  // The bounding set first: nothing the process runs later can regain them.
  for (int capability = 0; capability <= 63; ++capability) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2]{};
  syscall(SYS_capset, &header, none);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  if (!holds_capabilities()) return;
  drop_capabilities();
  // A page must never run with them: a process that could not give them up ends here.
  if (holds_capabilities()) {
    std::fputs("Varnelle: a web process could not give up its capabilities\n", stderr);
    std::abort();
  }
}
