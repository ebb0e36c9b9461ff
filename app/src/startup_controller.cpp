/*
 * Supplies a worker controller that stays in the "starting" state while holding the core session.
 * The factory loads the settings, adopts a new session and passes both the user name and an
 * optional test hook to the controller. Later calls act through plain members without locking, so
 * they must not run concurrently.
 */
#include "startup_controller.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core_api.h"
#include "core_session.h"
#include "crash_handling.h"
#include "panic.h"
#include "settings.h"

namespace arwk::app {

namespace {

// The hook counts only when ARWK_DEV is exactly "1"; otherwise the result is empty and matches no
// hook name.
std::string test_hook() {
  const char* dev = std::getenv("ARWK_DEV");
  const char* hook = std::getenv("ARWK_TEST_HOOK");
  if (!dev || std::strcmp(dev, "1") != 0 || !hook) return {};
  return hook;
}

class StartupController : public WorkerController {
 public:
  StartupController(core::CoreSession session, std::string user, std::string hook)
      : session_(std::move(session)), hook_(std::move(hook)) {
    view_.user_name = std::move(user);
    view_.app_state = "starting";
  }
  void handle_ui_command(UiCommand command) override {
    if (auto* page = std::get_if<cmd::PageChanged>(&command)) page_ = page->page;
  }
  void tick() override {
    // The crash hooks fire once, on the first tick, and so after construction has finished.
    if (first_tick_) {
      first_tick_ = false;
      if (hook_ == "segv") ::raise(SIGSEGV);
      if (hook_ == "panic_thread") {
        // Detached, because the thread is meant to fail by itself 200 ms later while ticks go on.
        spawn_thread("arwk-test-panic", [] {
          ::usleep(200'000);
          fatal("test hook: broken invariant on a background thread");
        }).detach();
      }
    }
    // A quit request becomes visible in the view only with the next tick.
    view_.quit_requested = quit_;
  }
  ViewState& view() override { return view_; }
  void request_quit() override { quit_ = true; }
  void set_recording(bool) override {}
  void close_camera() override {
    // With this hook the call never returns, which imitates a worker stuck while closing the
    // camera.
    if (hook_ == "worker_hang")
      for (;;) ::pause();
  }
  std::string tick_phase_text() const override { return "gate=0"; }
  DevStatus dev_status() const override { return DevStatus{"Closed", "Starting", 0, 0, std::nullopt, false, "", "", 0}; }

 private:
  core::CoreSession session_;
  std::string hook_;
  ViewState view_;
  bool quit_ = false;
  bool first_tick_ = true;
  int page_ = 0;
};

}  // namespace

// Both parameters are ignored. If no session can be adopted, the German message is returned in
// place of a controller.
std::variant<std::unique_ptr<WorkerController>, std::string> start_startup_controller(
    const std::optional<nlohmann::json>&, std::shared_ptr<PreviewFrame>) {
  const settings::Settings s = settings::load_settings();
  auto session = core::CoreSession::adopt(core::api().create());
  if (!session) return std::string("Kern-Sitzung konnte nicht erstellt werden");
  return std::unique_ptr<WorkerController>(new StartupController(std::move(*session), s.username, test_hook()));
}

}  // namespace arwk::app
