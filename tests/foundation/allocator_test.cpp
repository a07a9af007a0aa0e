// The process's allocators as the program and its tests set them up before any library runs:
// the blocks of small GLib objects return to malloc with their objects.
#include <malloc.h>

#include <thread>
#include <vector>

#include "support.h"

namespace {

// Bytes in use over every arena, their free blocks gathered first.
long long heap_in_use() {
  malloc_trim(0);
  return static_cast<long long>(mallinfo2().uordblks);
}

}  // namespace

// As the GUI queue's steps are: sources made on a task thread and freed on this one, beside
// plain instances made and freed here.
TEST(FoundationAllocator, SmallGLibBlocksGoBackWithTheirObjects) {
  constexpr int kEach = 20000;
  long long before = heap_in_use();
  std::vector<GSource*> sources(kEach);
  std::thread([&sources] {
    for (GSource*& source : sources) source = g_idle_source_new();
  }).join();
  std::vector<GObject*> objects(kEach);
  for (GObject*& object : objects) object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  long long live = heap_in_use();
  for (GSource* source : sources) g_source_unref(source);
  for (GObject* object : objects) g_object_unref(object);
  long long after = heap_in_use();

  EXPECT_GT(live - before, 2 << 20) << "the objects took " << (live - before) << " bytes";
  EXPECT_LT(after - before, 128 << 10) << "of " << (live - before) << " bytes, " << (after - before) << " stayed";
}
