#include "seam.h"

namespace platform {

// Defined by the window-system implementation of the seam.
Seam& DefaultSeam();

namespace {
Seam* installed = nullptr;
}

Seam& Seam::Current() { return installed != nullptr ? *installed : DefaultSeam(); }

Seam* Seam::Install(Seam* seam) {
  Seam* previous = installed;
  installed = seam;
  return previous;
}

}  // namespace platform
