// Loading libmatio by its shared object's name, found when the suite was built.
#include "readers/matio_library.h"

#include <dlfcn.h>

#include <string>

#include "readers/refusal.h"

namespace readers {
namespace {

/// The loaded library, or why it could not be loaded.
struct Loaded {
  MatioLibrary library;
  std::string failure;
};

template <class Function>
void bind(void* handle, const char* name, Function& to, std::string& failure) {
  to = reinterpret_cast<Function>(dlsym(handle, name));
  if (!to && failure.empty()) failure = std::string("it has no function ") + name;
}

Loaded load() {
  Loaded l;
  // Kept for the life of the program: the .mat sources hold its objects.
  void* handle = dlopen(SUITE_MATIO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    l.failure = why ? why : "unknown reason";
    return l;
  }
  MatioLibrary& m = l.library;
  bind(handle, "Mat_Open", m.open, l.failure);
  bind(handle, "Mat_Close", m.close, l.failure);
  bind(handle, "Mat_GetVersion", m.getVersion, l.failure);
  bind(handle, "Mat_Rewind", m.rewind, l.failure);
  bind(handle, "Mat_VarFree", m.varFree, l.failure);
  bind(handle, "Mat_VarGetNumberOfFields", m.varGetNumberOfFields, l.failure);
  bind(handle, "Mat_VarGetStructFieldByIndex", m.varGetStructFieldByIndex, l.failure);
  bind(handle, "Mat_VarGetStructFieldByName", m.varGetStructFieldByName, l.failure);
  bind(handle, "Mat_VarGetStructFieldnames", m.varGetStructFieldnames, l.failure);
  bind(handle, "Mat_VarRead", m.varRead, l.failure);
  bind(handle, "Mat_VarReadDataLinear", m.varReadDataLinear, l.failure);
  bind(handle, "Mat_VarReadInfo", m.varReadInfo, l.failure);
  bind(handle, "Mat_VarReadNextInfo", m.varReadNextInfo, l.failure);
  // Found among the libraries libmatio itself needs.
  bind(handle, "H5Eset_auto2", m.setHdf5ErrorHandler, l.failure);
  return l;
}

}  // namespace

const MatioLibrary& matioLibrary() {
  static const Loaded loaded = load();
  if (!loaded.failure.empty())
    throw Refusal("cannot be read: the .mat library " SUITE_MATIO_SONAME " cannot be loaded: " + loaded.failure);
  return loaded.library;
}

}  // namespace readers
