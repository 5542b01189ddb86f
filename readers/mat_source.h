// MATLAB .mat files through libmatio: one real numeric 1-D or 2-D variable,
// rows are samples and columns channels (a row vector is one channel). The
// variable is read in parts where matio can, else whole.
#pragma once

#include <memory>

#include "readers/sample_source.h"

namespace readers {

std::unique_ptr<SampleSource> openMatSource(const ReaderOptions& options);

}  // namespace readers
