/*
 * Connects the root window's callbacks to their effects. Command handlers read what they need from
 * the window or the callback's arguments and pass a command to a captured copy of the sender; the
 * link and folder handlers and the window-frame handlers act directly on the calling thread. A
 * handler reaches the window through a UiWeak made during installation, so both install functions
 * must run on the thread that will later fire the callbacks. The result of a send is discarded
 * everywhere, so a command that cannot be delivered is dropped without a message.
 */
#include "ui_handlers.h"

#include <algorithm>

#include "browser.h"
#include "unicode_text.h"

namespace arwk::app {

namespace {

// A handler that runs body with the root, or does nothing when it cannot be reached.
template <class... A>
auto with_root(const UiWeak& weak, std::function<void(ui::MainWindow&, A...)> body) {
  // Only the weak handle is captured, so an installed handler does not keep the root alive; the
  // local ComponentRc then holds it for the length of one call. Callers wrap their lambda in
  // std::function themselves, because the pack A can still be extended by deduction and a bare
  // lambda would not match the parameter.
  return [weak, body = std::move(body)](A... args) {
    ui::ComponentRc root = weak.lock();
    if (!root) return;
    body(ui::main_window_of(root), args...);
  };
}

template <class C>
auto sends(const UiWeak& weak, const Sender<UiCommand>& tx) {
  // C{} is built anew for each call, so this fits commands that carry no data.
  return with_root<>(weak, std::function<void(ui::MainWindow&)>([tx](ui::MainWindow&) { (void)tx.send(C{}); }));
}

// Clamps before the cast, because a negative int would turn into a huge unsigned value: -1 gives 0
// and 7 gives 3. The range matches the four rows that calibration_point_rows can produce.
std::uint64_t clamp_index(int index) { return static_cast<std::uint64_t>(std::clamp(index, 0, 3)); }

}  // namespace

void install_command_handlers(const ui::ComponentRc& root, const Sender<UiCommand>& tx) {
  ui::MainWindow& w = ui::main_window_of(root);
  const UiWeak weak(root);

  w.login_submit.set_handler(with_root<>(weak, std::function<void(ui::MainWindow&)>([tx](ui::MainWindow& m) {
    // trim_unicode returns a view into raw, so raw must stay alive until user has copied the
    // trimmed part.
    const std::string raw = m.login_user.get_untracked();
    const std::string user(trim_unicode(raw));
    std::string password = m.login_password.get_untracked();
    // The password is tested untrimmed, so one made of blanks counts as filled in, while a user
    // name of blanks does not. On this path the password field keeps its text.
    if (user.empty() || password.empty()) {
      m.login_message.set(kLoginFieldsEmpty);
      return;
    }
    // The window's copy is emptied once the local one is taken, and only the command carries the
    // password on. The busy mark set next lasts until a fresh snapshot writes login_busy again.
    m.login_password.set(std::string());
    m.login_busy.set(true);
    (void)tx.send(cmd::Login{user, std::move(password)});
  })));
  w.logout.set_handler(sends<cmd::Logout>(weak, tx));
  w.open_link.set_handler(with_root<std::string>(
      weak, std::function<void(ui::MainWindow&, std::string)>(
                [](ui::MainWindow&, std::string url) { (void)cloud::open_in_browser(url); })));
  // Nothing is sent here: UiTimer::apply_view_state compares current_page with the page it saw
  // last and sends PageChanged itself.
  w.page_selected.set_handler([](int) {});
  w.image_clicked.set_handler(with_root<float, float>(
      weak, std::function<void(ui::MainWindow&, float, float)>(
                [tx](ui::MainWindow&, float x, float y) { (void)tx.send(cmd::ImageClicked{x, y}); })));
  w.start_detection.set_handler(sends<cmd::StartDetection>(weak, tx));
  w.stop_detection.set_handler(sends<cmd::StopDetection>(weak, tx));
  w.restart_detection.set_handler(sends<cmd::RestartDetection>(weak, tx));
  w.start_calibration.set_handler(sends<cmd::StartCalibration>(weak, tx));
  w.accept_calibration.set_handler(sends<cmd::AcceptCalibration>(weak, tx));
  w.camera_choice_changed.set_handler(with_root<>(weak, std::function<void(ui::MainWindow&)>([tx](ui::MainWindow& m) {
    // An index below 0 becomes 0 here; cast directly, -1 would become the largest 64-bit value.
    // Only the rotation also has an upper bound.
    const int camera = std::max(m.camera_index.get_untracked(), 0);
    const int resolution = std::max(m.resolution_index.get_untracked(), 0);
    const int rotation = std::clamp(m.rotation_index.get_untracked(), 0, 3);
    (void)tx.send(cmd::CameraChoice{static_cast<std::uint64_t>(camera), static_cast<std::uint64_t>(resolution),
                                    rotation});
  })));
  w.rescan_cameras.set_handler(sends<cmd::RescanCameras>(weak, tx));
  // The tag argument only supplies the command type; its value is ignored. The outer lambda's
  // references are used during installation only, while the stored handler owns its copy of tx.
  auto float_cmd = [&](auto tag) {
    using C = decltype(tag);
    return with_root<float>(weak, std::function<void(ui::MainWindow&, float)>(
                                      [tx](ui::MainWindow&, float v) { (void)tx.send(C{v}); }));
  };
  auto bool_cmd = [&](auto tag) {
    using C = decltype(tag);
    return with_root<bool>(weak, std::function<void(ui::MainWindow&, bool)>(
                                     [tx](ui::MainWindow&, bool on) { (void)tx.send(C{on}); }));
  };
  w.set_optical_zoom.set_handler(float_cmd(cmd::SetOpticalZoom{}));
  w.set_focus.set_handler(float_cmd(cmd::SetFocus{}));
  w.set_digital_zoom.set_handler(float_cmd(cmd::SetDigitalZoom{}));
  w.set_denoise.set_handler(bool_cmd(cmd::SetDenoise{}));
  w.set_exposure.set_handler(float_cmd(cmd::SetExposure{}));
  w.set_auto_exposure.set_handler(bool_cmd(cmd::SetAutoExposure{}));
  w.set_autofocus.set_handler(bool_cmd(cmd::SetAutofocus{}));
  w.readjust_exposure.set_handler(sends<cmd::ReadjustExposure>(weak, tx));
  w.open_driver_settings.set_handler(sends<cmd::OpenDriverSettings>(weak, tx));
  w.set_diagnostics_upload.set_handler(bool_cmd(cmd::SetDiagnosticsUpload{}));
  w.set_recording.set_handler(bool_cmd(cmd::SetRecording{}));
  w.set_surround.set_handler(bool_cmd(cmd::SetSurround{}));
  w.check_for_updates.set_handler(sends<cmd::CheckForUpdates>(weak, tx));
  w.install_update.set_handler(sends<cmd::InstallUpdate>(weak, tx));
  w.open_folder.set_handler(with_root<std::string>(
      weak, std::function<void(ui::MainWindow&, std::string)>(
                [](ui::MainWindow&, std::string path) { (void)open_folder(path); })));
  w.start_manual_calibration.set_handler(sends<cmd::StartManualCalibration>(weak, tx));
  w.place_manual_point.set_handler(with_root<int, float, float>(
      weak, std::function<void(ui::MainWindow&, int, float, float)>([tx](ui::MainWindow&, int i, float x, float y) {
        (void)tx.send(cmd::PlaceManualPoint{clamp_index(i), x, y});
      })));
  w.drag_manual_point.set_handler(with_root<int, float, float>(
      weak, std::function<void(ui::MainWindow&, int, float, float)>([tx](ui::MainWindow&, int i, float dx, float dy) {
        (void)tx.send(cmd::DragManualPoint{clamp_index(i), dx, dy});
      })));
  w.accept_manual_calibration.set_handler(sends<cmd::AcceptManualCalibration>(weak, tx));
  w.cancel_manual_calibration.set_handler(sends<cmd::CancelManualCalibration>(weak, tx));
  w.answer_dialog.set_handler(with_root<bool>(
      weak, std::function<void(ui::MainWindow&, bool)>([tx](ui::MainWindow& m, bool accepted) {
        // Closes the dialog at once instead of waiting for the worker. apply_snapshot rewrites the
        // dialog only when its content differs from the last applied snapshot, so an unrelated
        // snapshot does not open it again.
        m.dialog_visible.set(false);
        (void)tx.send(cmd::AnswerDialog{accepted});
      })));
}

void install_window_frame_handlers(const ui::ComponentRc& root) {
  ui::MainWindow& w = ui::main_window_of(root);
  const UiWeak weak(root);
  // Written without with_root because the loop must quit even when the root can no longer be
  // reached; only the hiding depends on it.
  w.close_window.set_handler([weak] {
    if (ui::ComponentRc r = weak.lock())
      if (ui::WindowCore* core = ui::main_window_of(r).window_core()) core->hide();
    ui::ui_loop().quit();
  });
  w.minimize_window.set_handler(with_root<>(weak, std::function<void(ui::MainWindow&)>([](ui::MainWindow& m) {
    if (ui::WindowCore* core = m.window_core()) core->minimize();
  })));
  w.toggle_maximize.set_handler(with_root<>(weak, std::function<void(ui::MainWindow&)>([](ui::MainWindow& m) {
    ui::WindowCore* core = m.window_core();
    if (!core) return;
    // The new state is derived from the window core, not from the window_maximized property, which
    // is then set to match.
    const bool maximized = !core->is_maximized();
    core->set_maximized(maximized);
    m.window_maximized.set(maximized);
  })));
  w.drag_window.set_handler(with_root<>(weak, std::function<void(ui::MainWindow&)>([](ui::MainWindow& m) {
    if (ui::WindowCore* core = m.window_core()) core->start_window_drag();
  })));
}

}  // namespace arwk::app
