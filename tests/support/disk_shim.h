// The preloaded test library of disk_shim.cpp, as the end-to-end tests put it
// into a child's environment: {"LD_PRELOAD", kShim} and its DISK_SHIM_*
// variables.
#pragma once

#include <string>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPreloadWorks = false;  // the sanitizer runtimes must come first
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kPreloadWorks = false;
#else
inline constexpr bool kPreloadWorks = true;
#endif
#else
inline constexpr bool kPreloadWorks = true;
#endif

inline const std::string kShim = std::string(SUITE_BIN_DIR) + "/libdisk_shim.so";

}  // namespace testsupport
