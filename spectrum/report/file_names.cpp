// The host paths of a data file's names.
#include "file_names.h"

#include "common/names.h"

namespace spectrum {

void resolveHostPaths(FileNames& n) {
  n.host.data = names::hostPath(n.DNAME);
  for (int c = 0; c < 2; ++c) {
    n.host.prepared[c] = names::hostPath(n.prepared[c]);
    n.host.tapered[c] = names::hostPath(n.tapered[c]);
  }
  n.host.lock = names::hostPath(n.lock);
  n.host.listing = names::hostPath(n.listing);
  n.host.errorListing = names::hostPath(n.errorListing);
}

}  // namespace spectrum
