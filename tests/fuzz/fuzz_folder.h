#pragma once
// The private folder of a fuzz target that reads its input from real files,
// in memory where the machine has /dev/shm: saves sync every file, and on a
// disk that would cut the runs per second a hundredfold.

#include <stdlib.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

inline const TempFolder& FuzzFolder() {
  static const bool inMemory = access("/dev/shm", W_OK | X_OK) == 0 && setenv("TMPDIR", "/dev/shm", 1) == 0;
  static const TempFolder folder;
  (void)inMemory;
  return folder;
}
