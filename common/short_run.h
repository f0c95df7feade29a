// Storage settings for a run that lasts a few milliseconds.
#ifndef QUENDREL_SHORT_RUN_H_
#define QUENDREL_SHORT_RUN_H_

#include <malloc.h>

// Every image the encoder writes takes a few hundred kilobytes of tables for
// the moment it is encoded. By default the C library gives such blocks back
// to the system when they are freed and asks for them again for the next
// image, and each time the fresh pages are faulted in one by one: about a
// third of the run's time for an animation of twenty poses. A run this short
// keeps its storage until it ends instead.
inline void KeepStorageForTheRun() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

#endif  // QUENDREL_SHORT_RUN_H_
