#pragma once
// Program errors of the UI runtime: broken invariants stop the program through one
// replaceable handler (the application installs its panic path, tests may throw).
#include <functional>
#include <stdexcept>
#include <string>

namespace arwk::ui {

using FatalHandler = std::function<void(const std::string& message)>;

// Never returns: calls the installed handler, then aborts if the handler returned.
[[noreturn]] void fatal(const std::string& message);

// Installs a handler and returns the previous one; an empty handler restores the default
// (message to stderr, then abort).
FatalHandler set_fatal_handler(FatalHandler handler);

// Thrown by the handler that tests install with throw_on_fatal().
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Test helper: while alive, fatal() throws FatalError instead of aborting.
class ThrowOnFatal {
 public:
  ThrowOnFatal();
  ~ThrowOnFatal();
  ThrowOnFatal(const ThrowOnFatal&) = delete;
  ThrowOnFatal& operator=(const ThrowOnFatal&) = delete;

 private:
  FatalHandler previous_;
};

// The runtime's internal-error messages.
[[noreturn]] void invalid_dyn_index(unsigned long long dyn_index);
[[noreturn]] void missing_value();
[[noreturn]] void failed_operation();
[[noreturn]] void index_out_of_bounds(unsigned long long len, unsigned long long index);
[[noreturn]] void embed_unsupported();

}  // namespace arwk::ui
