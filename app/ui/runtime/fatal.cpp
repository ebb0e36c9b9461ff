/*
 * Sends every runtime error through one replaceable handler and aborts if that handler returns.
 * The named error functions only build a message and call fatal(), so a handler that throws turns
 * them all into exceptions.
 */
#include "ui/runtime/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace arwk::ui {

namespace {
// A local static is constructed on first use, so the slot also works during static initialisation.
FatalHandler& handler_slot() {
  static FatalHandler handler;
  return handler;
}
}  // namespace

void fatal(const std::string& message) {
  // A copy, so a handler that installs another one does not destroy itself while running.
  FatalHandler handler = handler_slot();
  if (handler) handler(message);
  std::fprintf(stderr, "fatal UI error: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

FatalHandler set_fatal_handler(FatalHandler handler) {
  FatalHandler previous = std::move(handler_slot());
  handler_slot() = std::move(handler);
  return previous;
}

// Keeps the handler it replaces, so nested helpers must end in reverse order to restore the right
// one.
ThrowOnFatal::ThrowOnFatal()
    : previous_(set_fatal_handler([](const std::string& m) { throw FatalError(m); })) {}
ThrowOnFatal::~ThrowOnFatal() { set_fatal_handler(std::move(previous_)); }

void invalid_dyn_index(unsigned long long dyn_index) {
  fatal("internal error: invalid dyn_index " + std::to_string(dyn_index));
}
void missing_value() { fatal("internal error: missing value"); }
void failed_operation() { fatal("internal error: operation failed"); }
void index_out_of_bounds(unsigned long long len, unsigned long long index) {
  fatal("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
        std::to_string(index));
}
void embed_unsupported() {
  fatal("not yet implemented: components of this kind cannot be embedded in another item tree");
}

}  // namespace arwk::ui
