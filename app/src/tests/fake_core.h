/*
 * Loads the fake core through the app's own loader and gives tests a handle on its control
 * functions. The first bind() looks those up in the loaded library; later calls only reset it, so
 * tests share one library but not its script or counts.
 */
#pragma once
// The fake core library of the test tree, bound as the process-wide core, and its
// test controls (script, counters, last request).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core_api.h"

namespace arwk::testing {

inline std::filesystem::path fake_core_dir(const char* variant) {
  return std::filesystem::path(ARWK_FAKE_CORE_DIR) / variant;
}

// The field order must match the array that counters() copies by position.
struct FakeCounters {
  unsigned long long frees, bad_frees, allocs, live, creates, destroys, bad_destroys;
};

class FakeCore {
 public:
  // Binds the "full" fake as the process-wide core (once) and resets it.
  static FakeCore& bind() {
    static FakeCore* fc = [] {
      auto* f = new FakeCore;
      const auto dir = fake_core_dir("full");
      Status s = core::load_core_from(dir);
      EXPECT_TRUE(s.ok()) << s.error();
      // RTLD_NOLOAD only finds a library that is already loaded. load_core_from also succeeds when
      // another core was bound first, and this check exposes that.
      void* h = ::dlopen((dir / core::kCoreLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
      EXPECT_NE(h, nullptr) << "the process-wide core is not the fake";
      f->script_ = reinterpret_cast<void (*)(const char*)>(::dlsym(h, "fake_core_script"));
      f->reset_ = reinterpret_cast<void (*)()>(::dlsym(h, "fake_core_reset"));
      f->counters_ = reinterpret_cast<void (*)(unsigned long long*)>(::dlsym(h, "fake_core_counters"));
      f->last_ = reinterpret_cast<unsigned long long (*)(char*, unsigned long long)>(::dlsym(h, "fake_core_last"));
      return f;
    }();
    fc->reset();
    return *fc;
  }

  void script(const nlohmann::json& j) { script_(j.dump().c_str()); }
  void reset() { reset_(); }
  FakeCounters counters() {
    unsigned long long c[7];
    counters_(c);
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
  }
  std::string last_request() {
    std::string buf(1 << 16, '\0');
    last_(buf.data(), buf.size());
    // Cuts the zero-filled buffer at the first NUL.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
  }
  // Without a buffer only the return value matters: the capacity passed with the last preview.
  unsigned long long last_capacity() { return last_(nullptr, 0); }

 private:
  void (*script_)(const char*) = nullptr;
  void (*reset_)() = nullptr;
  void (*counters_)(unsigned long long*) = nullptr;
  unsigned long long (*last_)(char*, unsigned long long) = nullptr;
};

}  // namespace arwk::testing
