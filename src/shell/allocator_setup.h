// How the process's allocators are set up, before any library's constructor runs: a function
// of the executable's pre-initialization array runs before them all. Include this header in
// the one source of each executable that starts the shell (the program's main, the tests'
// harness), so that the program and its tests allocate alike.
#pragma once

#include <malloc.h>

#include <glib.h>

namespace shell::early {

inline void set_up_allocators(int, char**, char**) {
  // GLib's slice allocator (GLib before 2.76) keeps the blocks of the small GLib objects freed
  // (instances, sources, list nodes) in magazines and slabs of its own, and gives a slab back
  // only once all of it is free: the heap stayed at the most objects ever live at once, as
  // many as a hundred tabs open together left. GLib sets it up in its own constructor.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Window-sized buffers (the chrome's picture, snapshots, the views' backing stores) come and
  // go. glibc raises its mapping threshold to the size of each such buffer freed, so the next
  // ones came from the heap and left holes there that stayed resident; a fixed threshold keeps
  // every large buffer mapped of its own, returned when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

[[gnu::section(".preinit_array"), gnu::used]] inline void (*set_up_allocators_entry)(int, char**, char**) = set_up_allocators;

}  // namespace shell::early
