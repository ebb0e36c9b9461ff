/*
 * Carries the worker's shared state into the window's properties and page changes back to the
 * worker. UiTimer::apply_view_state is the entry: it reports a changed page, copies a newer
 * ViewState out of the slot, hands it to apply_snapshot together with the previous one, and
 * finally takes over a new preview image. What was already handled is remembered in side, so a
 * skipped or unchanged tick costs little and a missed lock is simply tried again on the next one.
 * The row builders turn view data into list models, and write_window_snapshot saves a picture of
 * the window when a snapshot asks for it.
 */
#include "ui_timer.h"

#include <cmath>
#include <fstream>

#include "ui/runtime/offscreen.h"
#include "ui/runtime/sdl_window.h"

namespace arwk::app {

namespace {

// Indexed by a point's position in the list; the bound of 4 in calibration_point_rows must stay
// equal to this array's length.
const char* const kPointLabels[4] = {"20/1", "6/10", "3/19", "11/14"};

// Compares exactly and in order, without a tolerance, so the smallest movement of a point counts
// as a change. A NaN coordinate never equals itself and makes the lists differ each time.
bool lists_equal(const std::vector<std::pair<float, float>>& a, const std::vector<std::pair<float, float>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].first == b[i].first && a[i].second == b[i].second)) return false;
  return true;
}

// Without a range only the availability changes; min, max and value keep what they held before.
void apply_range(const std::optional<ControlRange>& r, ui::Property<bool>& available, ui::Property<float>& min,
                 ui::Property<float>& max, ui::Property<float>& value) {
  available.set(r.has_value());
  if (!r) return;
  min.set(r->min);
  max.set(r->max);
  value.set(r->value);
}

// Properties without a condition are written for each snapshot. The guarded groups are written
// only when their part differs from last, or when there is no last yet, so list models are not
// rebuilt needlessly and values changed in the window survive unrelated snapshots.
void apply_snapshot(ui::MainWindow& w, const ViewState& v, const std::optional<ViewState>& last) {
  const ViewState* l = last ? &*last : nullptr;
  w.logged_in.set(v.logged_in);
  w.login_message.set(v.login_message);
  w.login_busy.set(v.login_busy);
  w.account_name.set(v.user_name);
  w.web_game_status_text.set(v.web_game_status_text);
  w.connection_state.set(v.connection_state);
  w.app_state.set(v.app_state);
  w.status_text.set(v.status_text);
  w.status_alert.set(v.status_alert);
  w.hint_text.set(v.hint_text);
  w.camera_status_text.set(v.camera_status_text);
  w.camera_status_level.set(v.camera_level);
  w.calibration_status_text.set(v.calibration_status_text);
  w.calibration_status_level.set(v.calibration_level);
  w.play_notice.set(v.play_notice);
  w.camera_message.set(v.camera_message);
  w.round_number.set(v.round_number);
  w.points_sum.set(v.points_sum);
  w.diagnostics_status_text.set(v.diagnostics_status_text);
  w.update_status_text.set(v.update_status_text);
  w.update_available.set(v.update_available);
  w.settings_notice.set(v.settings_notice);

  if (!l || l->turn_darts != v.turn_darts) w.turn_darts.set(ui::make_model(turn_dart_rows(v.turn_darts)));
  w.setup_check_summary.set(v.setup_check_summary);
  w.setup_check_level.set(v.setup_check_grade);
  if (!l || l->setup_check_rows != v.setup_check_rows)
    w.setup_check_rows.set(ui::make_model(setup_check_rows(v.setup_check_rows)));

  if (!l || l->dialog != v.dialog) {
    w.dialog_title.set(v.dialog.title);
    w.dialog_message.set(v.dialog.message);
    w.dialog_primary_label.set(v.dialog.primary_label);
    w.dialog_secondary_label.set(v.dialog.secondary_label);
    w.dialog_privacy_link.set(v.dialog.privacy_link);
    w.dialog_visible.set(v.dialog.visible);
  }
  // Serial 0 means that no page was requested yet. A page request is carried out once: while
  // serial and page stay the same, the user can move to another page without being pulled back. A
  // new serial with the same page, say 3 then 4, selects that page again.
  if ((!l || l->page_request_serial != v.page_request_serial || l->requested_page != v.requested_page) &&
      v.page_request_serial != 0)
    w.current_page.set(v.requested_page);

  // These properties follow a revision counter instead of a comparison of their values, so a
  // change to one of them reaches the window only along with a new revision.
  if (!l || l->camera_controls_revision != v.camera_controls_revision) {
    w.camera_choices.set(ui::make_model(v.camera_choices));
    w.camera_index.set(v.camera_index);
    w.resolution_index.set(v.resolution_index);
    w.rotation_index.set(v.rotation_index);
    w.camera_info_text.set(v.camera_info_text);
    apply_range(v.optical_zoom, w.optical_zoom_available, w.optical_zoom_min, w.optical_zoom_max,
                w.optical_zoom_value);
    apply_range(v.focus, w.focus_available, w.focus_min, w.focus_max, w.focus_value);
    w.autofocus_enabled.set(v.autofocus_enabled);
    w.digital_zoom.set(v.digital_zoom);
    w.denoise_enabled.set(v.denoise_enabled);
    apply_range(v.exposure, w.exposure_available, w.exposure_min, w.exposure_max, w.exposure_value);
    w.exposure_reset_available.set(v.auto_exposure);
    w.exposure_text.set(v.exposure_value_text);
  }
  w.manual_mode.set(v.manual_mode);
  w.manual_hint_text.set(v.manual_hint_text);
  if (!l || !lists_equal(l->manual_points, v.manual_points))
    w.manual_points.set(ui::make_model(calibration_point_rows(v.manual_points)));
  if (!l || l->switches_revision != v.switches_revision) {
    w.diagnostics_upload_enabled.set(v.diagnostics_upload_enabled);
    w.recording_enabled.set(v.recording_enabled);
    w.surround_enabled.set(v.surround_enabled);
  }
  if (v.quit_requested) ui::ui_loop().quit();
  // Stands last so that the properties above are already set when the picture is taken. Unchanged
  // serial and path do not write the file again, and a failed write is not reported.
  if ((!l || l->screenshot_serial != v.screenshot_serial || l->screenshot_path != v.screenshot_path) &&
      !v.screenshot_path.empty())
    (void)write_window_snapshot(w, v.screenshot_path);
}

}  // namespace

// The row number shown starts at 1: the dart at index 0 gets 1, the one at index 2 gets 3.
std::vector<ui::TurnDart> turn_dart_rows(const std::vector<TurnDartView>& darts) {
  std::vector<ui::TurnDart> rows;
  for (size_t i = 0; i < darts.size(); ++i)
    rows.push_back({darts[i].segment, static_cast<int>(i + 1), darts[i].points, darts[i].adopted});
  return rows;
}

std::vector<ui::SetupCheckLine> setup_check_rows(const std::vector<SetupCheckLine>& lines) {
  std::vector<ui::SetupCheckLine> rows;
  for (const auto& l : lines) rows.push_back({l.label, l.detail, l.hint, static_cast<int>(l.level)});
  return rows;
}

// Points beyond the fourth are left out because there is no label for them; fewer points give
// fewer rows.
std::vector<ui::ManualPoint> calibration_point_rows(const std::vector<std::pair<float, float>>& points) {
  std::vector<ui::ManualPoint> rows;
  for (size_t i = 0; i < points.size() && i < 4; ++i) rows.push_back({kPointLabels[i], points[i].first, points[i].second});
  return rows;
}

// Supports two kinds of window core. For another kind, or a null core, both casts give null, the
// size stays 0 and the function returns false.
bool write_window_snapshot(ui::MainWindow& window, const std::string& path) {
  ui::WindowCore* core = window.window_core();
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  if (auto* sdl = dynamic_cast<ui::SdlWindow*>(core)) {
    px = sdl->screenshot(&w, &h);
  } else if (auto* off = dynamic_cast<ui::OffscreenWindow*>(core)) {
    // A fractional size is rounded up, so a width of 100.5 counts as 101 pixels; the size check
    // below requires the rendered buffer to agree with that.
    w = static_cast<int>(std::ceil(off->width()));
    h = static_cast<int>(std::ceil(off->height()));
    px = off->render_rgba();
  }
  // Checked before the file is opened, since opening truncates: a failed capture leaves an
  // existing file as it was. The buffer must hold exactly 4 bytes per pixel.
  if (w <= 0 || h <= 0 || px.size() != static_cast<size_t>(w) * h * 4) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Shifts the bytes out one by one, so the file has the same order on every machine: 640 is 0x280
  // and is written as 80 02 00 00.
  auto put32 = [&](std::uint32_t v) {
    const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out.write(b, 4);
  };
  put32(static_cast<std::uint32_t>(w));
  put32(static_cast<std::uint32_t>(h));
  out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
  return static_cast<bool>(out);
}

// Needs the thread on which window was made; on another one lock() yields nothing and the tick
// ends here.
void UiTimer::apply_view_state() {
  ui::ComponentRc root = window.lock();
  if (!root) return;
  ui::MainWindow& w = ui::main_window_of(root);

  const int page = w.current_page.get_untracked();
  const bool flag = w.page_flag.get_untracked();
  // last_page starts at -1, so the first tick normally reports the page the window opened with.
  // The new values are stored before sending, which makes each change one command.
  if (page != side.last_page || flag != side.last_page_flag) {
    side.last_page = page;
    side.last_page_flag = flag;
    (void)commands.send(cmd::PageChanged{page, flag});
  }

  std::optional<ViewState> fresh;
  {
    // Only the copy is made under the lock; the properties are set after its release, so the
    // worker is not held up by the window. If the lock is taken, last_version stays unchanged and
    // the next tick tries again.
    std::unique_lock<std::mutex> lock(slot->mutex, std::try_to_lock);
    if (lock.owns_lock() && slot->version != side.last_version) {
      fresh = slot->state;
      side.last_version = slot->version;
    }
  }
  if (fresh) {
    apply_snapshot(w, *fresh, side.last_applied);
    side.last_applied = std::move(fresh);
  }

  std::unique_lock<std::mutex> lock(preview->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // Clears the image once: an empty last_preview_serial marks it as cleared, and later ticks do
  // nothing. After that a frame is shown whatever its serial, even if it is the one shown before.
  if (preview->no_image) {
    if (side.last_preview_serial) {
      side.last_preview_serial.reset();
      lock.unlock();
      w.camera_image.set(ui::Image());
    }
    return;
  }
  if (preview->width != 0 && (!side.last_preview_serial || preview->serial != *side.last_preview_serial)) {
    side.last_preview_serial = preview->serial;
    const int pw = static_cast<int>(preview->width), ph = static_cast<int>(preview->height);
    // A frame counts as whole with at least width * height * 4 bytes, for example 1,228,800 for
    // 640 x 480. A shorter one gives an empty image, and since its serial is already stored it is
    // not looked at again.
    const bool whole = ph > 0 && preview->pixels.size() >= static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4;
    // from_rgba is given a pointer into the shared buffer, so it has to run before the unlock. The
    // width and height were copied above and can be used afterwards.
    ui::Image img = whole ? ui::Image::from_rgba(pw, ph, preview->pixels.data()) : ui::Image();
    lock.unlock();
    w.camera_image.set(img);
    // A height of 0 would divide by zero, so the ratio falls back to 16:9; 640 x 480 gives about
    // 1.333.
    w.camera_aspect.set(ph == 0 ? 1.7777778f : static_cast<float>(pw) / static_cast<float>(ph));
  }
}

}  // namespace arwk::app
