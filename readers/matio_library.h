// libmatio, loaded when the first .mat file is read: a program that never
// reads one loads neither it nor HDF5 and the libraries HDF5 brings, which
// would otherwise add several milliseconds to every start.
#pragma once

#include <hdf5.h>
#include <matio.h>

namespace readers {

/// The functions of libmatio (and the one of HDF5) the .mat reader calls.
struct MatioLibrary {
  decltype(&::Mat_Open) open = nullptr;
  decltype(&::Mat_Close) close = nullptr;
  decltype(&::Mat_GetVersion) getVersion = nullptr;
  decltype(&::Mat_Rewind) rewind = nullptr;
  decltype(&::Mat_VarFree) varFree = nullptr;
  decltype(&::Mat_VarGetNumberOfFields) varGetNumberOfFields = nullptr;
  decltype(&::Mat_VarGetStructFieldByIndex) varGetStructFieldByIndex = nullptr;
  decltype(&::Mat_VarGetStructFieldByName) varGetStructFieldByName = nullptr;
  decltype(&::Mat_VarGetStructFieldnames) varGetStructFieldnames = nullptr;
  decltype(&::Mat_VarRead) varRead = nullptr;
  decltype(&::Mat_VarReadDataLinear) varReadDataLinear = nullptr;
  decltype(&::Mat_VarReadInfo) varReadInfo = nullptr;
  decltype(&::Mat_VarReadNextInfo) varReadNextInfo = nullptr;
  decltype(&::H5Eset_auto2) setHdf5ErrorHandler = nullptr;  ///< HDF5's, which libmatio loads
};

/// The library, loaded by the first call (from any thread); throws Refusal
/// when it cannot be loaded, then and at every later call.
const MatioLibrary& matioLibrary();

}  // namespace readers
