// arrowmark-brisk: opens the log, installs the crash handling, binds the core, creates the
// window, starts the worker and waits for its start result, wires the window to the worker
// and runs the UI loop; at the end waits at most 3 s for the worker and ends the process.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_log.h"
#include "app_version.h"
#include "channel.h"
#include "controller.h"
#include "core_api.h"
#include "crash_handling.h"
#include "data_dir.h"
#include "main_window_binding.h"
#include "panic.h"
#include "settings.h"
#include "startup_controller.h"
#include "text_format.h"
#include "ui/runtime/text.h"
#include "ui_handlers.h"
#include "ui_timer.h"
#include "worker.h"

using namespace arwk;
using namespace arwk::app;

namespace {

constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kShutdownWait = std::chrono::seconds(3);
// In milliseconds, about 62 ticks a second; a change in the view state waits about one tick before
// it shows.
constexpr double kUiTimerMs = 16;
constexpr float kOffscreenWidthPx = 1280, kOffscreenHeightPx = 800;

// Ends the process with _exit, so no destructors or exit handlers run and a worker that is still
// running is not waited for. Callers that already have a window release it first.
[[noreturn]] void start_failed(const std::string& error) {
  log_line("start failed: " + error);
  show_error_box("Arrowmark Brisk konnte nicht starten",
                 error + "\n\nBitte diese Meldung (oder die Datei " + user_log_path() + ") an Arrowmark schicken.");
  ::_exit(1);
}

// Compares whole arguments, so "--test-offscreen=1" does not match "--test-offscreen".
bool has_arg(const std::vector<std::string>& args, const char* a) {
  for (const auto& s : args)
    if (s == a) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  log_line(fmt("start {} exe={}", kAppVersion, core::program_path().string()));
  install_crash_handlers();
  const char* dev = std::getenv("ARWK_DEV");
  // Both the variable and the argument are needed; the argument alone leaves the normal window in
  // use.
  const bool offscreen = dev && std::strcmp(dev, "1") == 0 && has_arg(args, "--test-offscreen");
  // Set before load_core, the first step that can end in start_failed and its error box.
  if (offscreen) set_error_box_disabled(true);

  if (Status s = core::load_core(); !s) start_failed(s.error());
  log_line("core loaded");

  ui::ComponentRc root;
  if (offscreen) {
    // The offscreen adapter in place of a window placed outside the desktop.
    ui::register_ui_fonts();
    root = ui::make_root_component<ui::MainWindow>();
    std::shared_ptr<ui::WindowAdapter> adapter = ui::main_window_of(root).window();
    // Sets a size only when the adapter has none yet, so an existing size is kept.
    if (adapter && adapter->width() <= 0) adapter->set_size(kOffscreenWidthPx, kOffscreenHeightPx);
  } else {
    std::string error;
    root = ui::create_main_window(&error);
    if (!root) start_failed(fmt("Fenster konnte nicht erstellt werden: {}", error));
  }
  log_line("window created");
  ui::MainWindow& window = ui::main_window_of(root);
  window.app_version.set(kAppVersion);
  window.documents_folder.set(settings::documents_dir_display());
  window.resolution_choices.set(ui::make_model(std::vector<std::string>(std::begin(kResolutionChoices),
                                                                        std::end(kResolutionChoices))));
  window.login_user.set(settings::load_settings().username);

  // The worker and the UI timer both hold these two objects; shared ownership keeps them alive
  // whichever side lets go first.
  auto preview = std::make_shared<PreviewFrame>();
  auto slot = std::make_shared<ViewStateSlot>();
  auto [commands, command_receiver] = make_channel<UiCommand>();
  auto [start_sender, start_receiver] = make_channel<StartResult>();

  std::thread worker;
  try {
    // The development crash hooks run on the stand-in controller; everything else on the real one.
    const bool test_hook = offscreen && std::getenv("ARWK_TEST_HOOK");
    // Takes over the sending end of the start channel and the receiving end of the command
    // channel. main keeps the opposite ends, to wait for the start result and to send commands.
    WorkerParts parts{std::move(start_sender), std::move(command_receiver), preview, slot,
                      test_hook ? ControllerStart(start_startup_controller) : ControllerStart(start_session_controller),
                      args};
    // Holding the parts through a shared_ptr keeps the lambda copyable even if the parts can only
    // be moved. The thread moves them out once, when it starts.
    worker = spawn_thread("arrowmark-app", [p = std::make_shared<WorkerParts>(std::move(parts))]() mutable {
      worker_main(std::move(*p));
    });
  } catch (const std::exception& e) {
    root = {};
    start_failed(e.what());
  }
  StartResult started;
  // Blocks the main thread for up to 30 seconds. The window handlers are installed only after a
  // good result, so no command is sent to a worker that failed to start.
  switch (start_receiver.recv_for(kStartWait, started)) {
    case RecvStatus::Got:
      if (!started.ok) {
        worker.detach();
        root = {};
        start_failed(fmt("Erkennung/Kamera-Kern konnte nicht starten: {}", started.error));
      }
      break;
    case RecvStatus::Closed:
      worker.detach();
      root = {};
      // start_failed does not return, so this case cannot run on into the next one.
      start_failed("Der Arbeits-Thread ist beim Start abgestürzt (siehe app.log)");
    case RecvStatus::Timeout:
      worker.detach();
      root = {};
      start_failed("Der Arbeits-Thread antwortet beim Start nicht (siehe app.log)");
  }
  log_line("worker ready");

  install_command_handlers(root, commands);
  install_window_frame_handlers(root);
  // The callback below captures this object by reference. It stays valid because main leaves
  // through _exit and never unwinds its stack.
  UiTimer timer{commands, UiWeak(root), slot, preview, {}};
  ui::ui_loop().add_timer(kUiTimerMs, true, [&timer] { timer.apply_view_state(); });

  // Blocks until the UI loop ends. An empty string means a normal end and leads to exit code 0,
  // any other text to 1.
  const std::string loop_error = window.run();
  log_line(loop_error.empty() ? "window closed (ok)" : "window closed (error)");
  if (!loop_error.empty()) log_line("event loop error: " + loop_error);
  // Takes the window off the screen before the wait below, which can last up to 3 seconds.
  if (ui::WindowCore* core = window.window_core()) core->hide();
  (void)commands.send(cmd::Quit{});

  auto [done, done_receiver] = make_channel<int>();
  try {
    // std::thread has no join with a time limit, so a detached helper joins the worker and then
    // reports through a channel, where the wait can be limited. If the worker hangs, the helper
    // hangs with it and main still goes on.
    std::thread([w = std::move(worker), done = std::move(done)]() mutable {
      if (w.joinable()) w.join();
      (void)done.send(0);
    }).detach();
  } catch (const std::exception&) {
    fatal("failed to spawn thread");
  }
  int ignored = 0;
  (void)done_receiver.recv_for(kShutdownWait, ignored);
  // Nothing is released one by one: threads still running end with the process.
  ::_exit(loop_error.empty() ? 0 : 1);
}
