// The UI commands of the calibration and detection road and of the camera settings.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controller.h"
#include "core_calls.h"
#include "saturating.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

// Gives null both for a missing key and for something that is no object, so callers can go
// straight on to test the type of the result.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

// Anything but a non-negative integer counts as 0, including null, text and a float such as
// 1920.0.
std::uint32_t dimension(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(v.get<std::int64_t>());
  return 0;
}

nlohmann::json matrix_json(const core::Matrix3& m) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : m) rows.push_back({r[0], r[1], r[2]});
  return rows;
}

}  // namespace

// The points lie a quarter turn apart, at -81, 9, 99 and 189 degrees. With a homography they are
// projected from a circle of radius 170 on the board; without one they lie on an ellipse around
// the image centre. For 1280x720 the point at 9 degrees then starts near (1019, 403).
std::array<std::pair<double, double>, 4> manual_start_points(std::uint32_t w, std::uint32_t h,
                                                             const std::optional<core::Matrix3>& hom) {
  std::array<std::pair<double, double>, 4> out;
  for (int i = 0; i < 4; ++i) {
    const double t = (90.0 * i - 81.0) * std::numbers::pi / 180.0;
    double x, y;
    if (hom) {
      const auto p = core::project(*hom, 170.0 * std::cos(t), 170.0 * std::sin(t));
      x = p.x;
      y = p.y;
    } else {
      x = (0.5 + 0.3 * std::cos(t)) * w;
      y = (0.5 + 0.38 * std::sin(t)) * h;
    }
    // A projected point may fall outside the picture; it is held at the last pixel, 1279 for a
    // width of 1280, so that it can still be seen and dragged.
    x = std::min(std::max(x, 0.0), static_cast<double>(w) - 1.0);
    y = std::min(std::max(y, 0.0), static_cast<double>(h) - 1.0);
    out[static_cast<size_t>(i)] = {x, y};
  }
  return out;
}

void Controller::request_page(std::int32_t p) {
  // The serial makes a second request for the same page differ from the first.
  view_.page_request_serial += 1;
  view_.requested_page = p;
}

void Controller::set_manual_point(std::uint64_t index, double x, double y) {
  // Gives the largest valid coordinate, 1919 for a width of 1920, or -1 when the size is missing
  // or is not a non-negative integer.
  auto dim = [&](const char* k) {
    const auto v = member(camera_info, k);
    return v.is_number_integer() && (v.is_number_unsigned() || v.get<std::int64_t>() >= 0) ? static_cast<double>(dimension(v)) - 1.0 : -1.0;
  };
  // Only the four points, and only finite positions, kept on the image.
  if (!manual_points || index > 3 || !std::isfinite(x) || !std::isfinite(y)) return;
  // std::clamp is undefined when its upper bound is below the lower one, so the -1 of an unknown
  // size is raised to 0.
  const double w = std::max(dim("width"), 0.0), h = std::max(dim("height"), 0.0);
  (*manual_points)[index] = {std::clamp(x, 0.0, w), std::clamp(y, 0.0, h)};
  // Every accepted move is checked again, so that manual_homography always belongs to the points
  // as they now stand.
  check_manual_points();
}

// Leaves either a homography with an empty hint, or no homography and the reason as the hint.
// AcceptManualCalibration goes by the homography, so one from earlier points must not survive a
// failed check.
void Controller::check_manual_points() {
  if (!manual_points) return;
  std::array<setup_check::ManualPoint, 4> pts;
  for (size_t i = 0; i < 4; ++i) pts[i] = {(*manual_points)[i].first, (*manual_points)[i].second};
  auto r = setup_check::check_calibration_points(pts, dimension(member(camera_info, "width")),
                                                 dimension(member(camera_info, "height")));
  if (auto* m = std::get_if<core::Matrix3>(&r)) {
    manual_homography = *m;
    manual_hint.clear();
  } else {
    manual_homography.reset();
    manual_hint = std::get<std::string>(r);
  }
}

// Returns true for each command that belongs here, even when the present state makes it do
// nothing, and false for the kinds the caller has to handle. The image size is read anew for each
// command, as 0 when it is unknown.
bool Controller::handle_detection_command(app::UiCommand& command) {
  using namespace app::cmd;
  const std::uint32_t w = dimension(member(camera_info, "width")), h = dimension(member(camera_info, "height"));
  if (auto* c = std::get_if<ImageClicked>(&command)) {
    if (phase != Phase::Calibrating && phase != Phase::Review) return true;
    set_status("Kalibriere …", false);
    // The click comes as fractions and the core gets pixels: x = 0.5 on a 1920 wide image becomes
    // 960.
    core::command(core, {{"cmd", "calibrate"}, {"x", static_cast<double>(c->x) * w}, {"y", static_cast<double>(c->y) * h}});
  } else if (std::holds_alternative<StartDetection>(command)) {
    // Asked for before the camera is checked, so the page changes even when detection cannot
    // start.
    request_page(settings.calibration ? 1 : 2);
    if (camera_state != CameraState::Open) {
      set_alert_status("Keine Kamera – bitte unter „Kamera“ eine Webcam wählen.");
    } else if (phase == Phase::Playing) {
    } else if (settings.calibration) {
      start_detection();
    } else {
      // Keeps the wish to start across the calibration, which has to be finished first.
      start_after_calibration = true;
      start_calibration();
    }
  } else if (std::holds_alternative<StopDetection>(command)) {
    disarm();
  } else if (std::holds_alternative<RestartDetection>(command)) {
    disarm();
    start_detection();
  } else if (std::holds_alternative<StartCalibration>(command)) {
    start_calibration();
  } else if (std::holds_alternative<AcceptCalibration>(command)) {
    if (pending_calibration) {
      // Taken out before it is stored, so a second accept finds nothing pending and only asks for
      // the page. If saving fails, the result does not become pending again; the phase is Ready
      // either way, but detection starts only after a successful save.
      nlohmann::json r = std::move(*pending_calibration);
      pending_calibration.reset();
      Status saved = store_calibration(r);
      phase = Phase::Ready;
      start_after_calibration = false;
      if (saved) {
        hint = "Kalibrierung gespeichert.";
        start_detection();
      } else {
        set_alert_status(fmt("Kalibrierung konnte nicht gespeichert werden: {}", saved.error()));
      }
    }
    request_page(1);
  } else if (auto* z = std::get_if<SetOpticalZoom>(&command)) {
    const std::int64_t v = round_i64(z->value);
    settings.zoom = v;
    save();
    apply_camera_controls(core::camera(core, {{"op", "set"}, {"props", {{"zoom", v}}}}));
    schedule_zoom_remeasure(fmt("Zoom {}", v));
  } else if (auto* d = std::get_if<SetDigitalZoom>(&command)) {
    // Rounded to tenths first, then limited to 1.0 to 4.0: 2.34 becomes 2.3 and 0.7 becomes 1.0.
    // The limited value is what is saved, sent and shown.
    double zv = static_cast<double>(round_i64(static_cast<double>(d->value) * 10.0)) / 10.0;
    zv = std::min(std::max(zv, 1.0), 4.0);
    settings.digital_zoom = zv;
    save();
    (void)core::camera(core, {{"op", "set"}, {"props", {{"digital_zoom", zv}}}});
    refresh_camera_view();
    schedule_zoom_remeasure(fmt("Digital-Zoom {:.1}×", zv));
  } else if (auto* n = std::get_if<SetDenoise>(&command)) {
    settings.denoise = n->on ? 4 : 1;
    save();
    (void)core::camera(core, {{"op", "set"}, {"props", {{"denoise", settings.denoise}}}});
    refresh_camera_view();
    // Detection restarts only while the round has no darts; with a dart in it the running
    // detection goes on.
    if (phase == Phase::Playing && round.darts.empty()) {
      disarm();
      start_detection();
    }
  } else if (auto* f = std::get_if<SetFocus>(&command)) {
    const std::int64_t v = round_i64(f->value);
    settings.focus = v;
    save();
    apply_camera_controls(core::camera(core, {{"op", "set"}, {"props", {{"focus", {{"auto", false}, {"value", v}}}}}}));
  } else if (auto* a = std::get_if<SetAutofocus>(&command)) {
    nlohmann::json props;
    if (a->on) {
      // An empty focus setting stands for automatic focus, so the manual value is forgotten here.
      settings.focus.reset();
      props = {{"focus", {{"auto", true}}}};
    } else {
      // Switching the automatic off saves the focus value found in the camera's control, if that
      // is an integer. The request itself carries no value.
      const auto c = camera_control("focus");
      const auto v = c ? member(*c, "value") : nlohmann::json();
      if (v.is_number_integer()) settings.focus = v.get<std::int64_t>();
      else settings.focus.reset();
      props = {{"focus", {{"auto", false}}}};
    }
    const auto reply = core::camera(core, {{"op", "set"}, {"props", props}});
    save();
    apply_camera_controls(reply);
  } else if (std::holds_alternative<OpenDriverSettings>(command)) {
    (void)core::camera(core, {{"op", "settings_dialog"}});
  } else if (auto* s = std::get_if<SetSurround>(&command)) {
    // Nothing here restarts detection, which is why the hint names the next start.
    settings.miss_radius_mm = s->on ? 300.0 : 240.0;
    save();
    hint = fmt("Surround {} – gilt ab dem nächsten Start.", s->on ? "an (300 mm)" : "aus (240 mm)");
    view_.switches_revision += 1;
  } else if (std::holds_alternative<StartManualCalibration>(command)) {
    if (camera_state != CameraState::Open) {
      set_alert_status("Keine Kamera – bitte unter „Kamera“ eine Webcam wählen.");
      return true;
    }
    disarm();
    // A pending calibration is preferred to the stored one. The stored matrix maps to pixels, so
    // it is used only when its image size equals the current one: a calibration made at 1280x720
    // is passed over at 1920x1080. Otherwise the points start on the ellipse.
    std::optional<core::Matrix3> hom;
    if (pending_calibration) hom = core::matrix3_from_json(member(*pending_calibration, "board_to_image"));
    else if (settings.calibration && settings.calibration->width == w && settings.calibration->height == h)
      hom = core::matrix3_from_json(settings.calibration->board_to_image);
    manual_points = manual_start_points(w, h, hom);
    phase = Phase::Calibrating;
    setup_items.reset();
    // Checked at once, because the user may accept the starting points without moving any.
    check_manual_points();
    request_page(2);
    set_status("Manuell kalibrieren: die vier Punkte auf die Außenkante des Doppelrings an die Drähte 20/1, 6/10, 3/19 "
               "und 11/14 setzen.",
               false);
  } else if (auto* p = std::get_if<PlaceManualPoint>(&command)) {
    // Fractions beyond the picture (a drag past its edge) hold at its edge.
    if (std::isfinite(p->x) && std::isfinite(p->y))
      set_manual_point(p->index, std::clamp(static_cast<double>(p->x), 0.0, 1.0) * w,
                       std::clamp(static_cast<double>(p->y), 0.0, 1.0) * h);
  } else if (auto* dr = std::get_if<DragManualPoint>(&command)) {
    // The index is checked here because the point is read before set_manual_point can refuse it.
    // The sum is clamped there: x = 100 dragged by -150 ends at 0.
    if (manual_points && dr->index <= 3) {
      const auto pt = (*manual_points)[dr->index];
      set_manual_point(dr->index, pt.first + dr->dx, pt.second + dr->dy);
    }
  } else if (std::holds_alternative<AcceptManualCalibration>(command)) {
    // Points that failed the check cannot be accepted; the command is used up and the editing goes
    // on.
    if (!manual_points || !manual_homography) return true;
    // Copied before manual_points is reset below.
    std::vector<std::pair<double, double>> pts(manual_points->begin(), manual_points->end());
    nlohmann::json record = {{"accepted", true},
                             {"board_to_image", matrix_json(*manual_homography)},
                             {"image_size", {w, h}},
                             {"manual_points", manual_points_json(pts)},
                             {"method", "MANUAL_FOUR_POINTS"},
                             {"orientation_source", "USER_FOUR_WIRE_INTERSECTIONS"},
                             {"report", {{"source", "USER_POINTS"}}}};
    // Recorded before the calibration is stored, so the event with its picture is handed over even
    // if saving then fails.
    reports::record_setup_event(reports, "manual_calibration", record,
                                core::jpeg(core, {{"max_width", 1920}, {"quality", 88}, {"view", "camera"}}));
    // The edited points and any pending calibration are dropped whether or not saving works; after
    // a failure the user has to begin again.
    manual_points.reset();
    manual_homography.reset();
    pending_calibration.reset();
    Status saved = store_calibration(record);
    phase = Phase::Ready;
    request_page(1);
    if (saved) {
      hint = "Manuelle Kalibrierung gespeichert.";
      start_detection();
    } else {
      set_alert_status(fmt("Kalibrierung konnte nicht gespeichert werden: {}", saved.error()));
    }
  } else if (std::holds_alternative<CancelManualCalibration>(command)) {
    manual_points.reset();
    manual_homography.reset();
    // Ready needs a stored calibration to fall back on; without one the phase returns to Setup.
    phase = settings.calibration ? Phase::Ready : Phase::Setup;
    set_status("Manuelle Kalibrierung abgebrochen.", false);
  } else {
    return false;
  }
  return true;
}

}  // namespace arwk::controller
