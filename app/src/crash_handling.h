#pragma once
// Crash handling: the panic path for uncaught exceptions and broken invariants on any
// thread, a log line for fatal signals, and the error message box.
#include <functional>
#include <string>
#include <thread>

namespace arwk::app {

// Installs std::set_terminate (→ panic path) and the handlers of SIGSEGV, SIGBUS, SIGILL and
// SIGFPE (log line "native crash: exception 0x%08X at 0x%X", then the default action).
// The log path is fixed here, so the signal handler needs no allocation.
void install_crash_handlers();

// "native crash: exception 0x{code as 8 hex digits} at 0x{address in hex}" — written with
// no allocation into buf; returns its length.
size_t native_crash_text(char* buf, size_t size, unsigned code, unsigned long long address);

// Runs body on a new thread named name (at most 15 characters), with an alternate signal
// stack; an exception that escapes body takes the panic path.
std::thread spawn_thread(std::string name, std::function<void()> body);

// Runs body as a thread entry on the current thread (panic path for escaping exceptions).
void run_thread_body(const std::function<void()>& body);

// Modal error box (SDL) where a display exists and the box is wanted; else stderr only.
void show_error_box(const std::string& title, const std::string& text);

// Never show a box (the "--test-offscreen" switch): texts go to stderr only.
void set_error_box_disabled(bool disabled);

// The log file's path for the user: the home folder written as "~".
std::string user_log_path();

}  // namespace arwk::app
