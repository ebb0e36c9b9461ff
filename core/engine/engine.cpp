/*
 * Turns one JSON request into one JSON reply. call_engine locks the engine and converts exceptions
 * to error replies; run_engine_call parses the text, wraps the caller's image buffers and passes
 * the command to route, which picks a handler by name and then by number of images. Calibration on
 * tall frames takes a detour: images and pixel values are reduced first, and the reply is brought
 * back to full-frame pixels afterwards. The Engine object holds the state that later commands
 * build on, while a few settings and counters are process-wide globals.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/core/version.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibrate.h"
#include "calibration/frame_refinement.h"
#include "calibration/three_camera_arm.h"
#include "engine/globals.h"
#include "engine/names.h"
#include "engine/restart_checks.h"
#include "engines/duo.h"
#include "engines/mono.h"
#include "engines/three.h"

namespace arwk {
namespace {

#if defined(_WIN32)
constexpr const char* kPlatform = "WINDOWS";
#elif defined(__APPLE__)
constexpr const char* kPlatform = "MACOS";
#else
constexpr const char* kPlatform = "LINUX";
#endif

constexpr char kAbiInfo[] = "{\"abi\":1,\"opencv\":\"" CV_VERSION "\",\"image_format\":\"BGR8\"}";
constexpr const char* kInternalErrorReply = "{\"error\":\"INTERNAL_ERROR\"}";

// The code travels as the exception's message and ends up as the "error" field of the reply.
[[noreturn]] void fail(const char* code) { throw std::runtime_error(code); }

// An image side: an integer from the JSON number (a fraction is cut off), checked before
// any conversion so that no huge value can wrap into range.
int read_image_side(const json& value) {
  const double side = std::trunc(value.get<double>());
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  // 640.9 has become 640 by now, and 0.9 has become 0 and is refused.
  if (!(side >= 1.0 && side <= kMaxImageSidePx)) fail("INVALID_IMAGE_BUFFER");
  return static_cast<int>(side);
}

// A length or an address: an unsigned integer from the JSON number (a fraction is cut off);
// a fractional value outside 0..2^64 is refused before any conversion.
uint64_t read_buffer_number(const json& value) {
  // Integers bypass this branch because a double holds whole numbers exactly only up to 2^53,
  // which could alter a large address.
  if (value.is_number_float()) {
    const double v = std::trunc(value.get<double>());
    if (!(v >= 0.0 && v < 18446744073709551616.0)) fail("INVALID_IMAGE_BUFFER");
    return static_cast<uint64_t>(v);
  }
  return value.get<uint64_t>();
}

bool is_number_array(const json& value, size_t count) {
  if (!value.is_array() || value.size() != count) return false;
  return std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); });
}

bool is_matrix3(const json& value) {
  if (!value.is_array() || value.size() != 3) return false;
  return std::all_of(value.begin(), value.end(), [](const json& row) { return is_number_array(row, 3); });
}

// diag(s, s, 1) · H.
json scale_rows(const json& homography, double s) {
  Matrix3 h = matrix3_from_json(homography);
  // The third row stays, so the projected x and y are multiplied by s: with s = 0.5 a board point
  // that landed on (800, 600) lands on (400, 300).
  for (int i = 0; i < 2; ++i)
    for (double& v : h[i]) v *= s;
  return matrix3_to_json(h);
}

json search_audit() {
  return {{"measuredSearches", g_measured_searches.load()},
          {"availablePaths", kSearchAuditPaths},
          {"cameraThreads", kSearchAuditCameraThreads}};
}

json run_scope(Engine& engine, const json& request) {
  const bool ignore = request.at("ignore_surround").get<bool>();
  apply_ignore_surround(engine.three_state, ignore);
  // The saved states must follow as well, or one that is used later would bring the old setting
  // back.
  if (engine.empty_check_state) apply_ignore_surround(*engine.empty_check_state, ignore);
  if (engine.startup_recovery) apply_ignore_surround(*engine.startup_recovery, ignore);
  if (engine.restart_snapshot) {
    apply_ignore_surround(engine.restart_snapshot->restart_state, ignore);
    if (engine.restart_snapshot->restart_recovery)
      apply_ignore_surround(*engine.restart_snapshot->restart_recovery, ignore);
  }
  return {{"status", "CONFIG_UPDATED"}, {"references_preserved", true}, {"ignore_surround", ignore}};
}

json run_decision_timeout(Engine& engine, const json& request) {
  if (!engine.three_state.armed) fail("ENGINE_NOT_ARMED");
  return handle_decision_timeout(engine, request.at("captured").get<double>());
}

// The user's statement that the board is empty: re-arms a copy of the three-camera state
// on the current frames with its own calibrations, keeping the cameras' board normals,
// the event counter and the round (advanced when darts were present).
json run_confirm_empty(Engine& engine, const json& request, const Images& images) {
  ThreeCameraState& state = engine.three_state;
  // The explicit flag is required because this command discards the recorded darts on the user's
  // word.
  if (!state.armed || images.size() != 3 || !request.value("empty_confirmed", false))
    fail("EMPTY_BOARD_CONFIRMATION_REQUIRED");

  const auto times_list = request.at("times").get<std::vector<double>>();
  if (times_list.size() < 3) fail("INVALID_CAPTURE_TIME");
  std::array<double, 3> times{times_list[0], times_list[1], times_list[2]};
  // The finite check comes first in effect: a NaN time would slip through the comparison with zero
  // and upset the spread below.
  for (double t : times)
    if (!std::isfinite(t) || t <= 0.0) fail("INVALID_CAPTURE_TIME");
  // The three frames must show the same moment, so the gap between the earliest and latest time is
  // limited.
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  if (*high - *low > kSyncedTimesSpreadS) fail("UNSYNCED_CAMERAS");

  // Read before anything is replaced, since arming may reset them. Confirming a board that already
  // had no darts and no takeout does not advance the round.
  const int32_t kept_counter = state.event_counter;
  const int32_t kept_round = state.round;
  const bool advance = !state.entries.empty() || state.takeout;

  json calibrations = json::array();
  // The matrices come from the live state, not from the request, so a confirmation cannot change
  // the calibration.
  for (const Camera& camera : state.cameras) calibrations.push_back(matrix3_to_json(camera.board_to_image));
  const RingRadii radii = ring_radii();
  const json options = {{"calibrations", calibrations},
                        {"ring_radii", json(radii)},
                        {"miss_radius_mm", g_miss_radius_mm.load()},
                        {"board_radius_mm", state.board_radius_mm},
                        {"ignore_surround", state.ignore_surround}};

  // Arming works on a copy: if it throws, the live state and the saved checks are as they were.
  ThreeCameraState copy = state;
  json reply = three_camera_arm(copy, options, images);

  // Reads the old normals, so it has to run before the copy replaces the live state. A normal of
  // length zero means that the camera has none, and the reply then reports the fallback source.
  for (size_t i = 0; i < copy.cameras.size(); ++i) {
    const Vector3& normal = state.cameras[i].image_normal;
    copy.cameras[i].image_normal = normal;
    const bool active = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) > 0.0;
    reply["tip_geometry"][g_camera_labels[i]] = {
        {"active", active},
        {"image_normal", json(normal)},
        {"source", active ? "CALIBRATED_CAMERA_AND_BOARD_PLANE" : "LEGACY_DIRECTION_FALLBACK"}};
  }
  copy.event_counter = kept_counter;
  copy.round = advance ? kept_round + 1 : kept_round;
  copy.last_frame_times = times;
  copy.last_time = *high;

  // The commit point. The saved restart, recovery and empty-check states describe the board before
  // the confirmation, so they go together with the old state.
  state = std::move(copy);
  engine.restart_snapshot.reset();
  engine.startup_recovery.reset();
  engine.empty_check_state.reset();
  engine.check_times = times;

  reply["status"] = advance ? "EMPTY_RESET" : "STARTUP_READY";
  reply["round"] = state.round;
  reply["entries"] = state.entries;
  reply["engine_flags"] = build_engine_flags(state);
  reply["reason"] = "USER_CONFIRMED_EMPTY";
  reply["calibrations"] = calibrations;
  reply["calibration_preserved"] = true;
  return reply;
}

json run_three_cameras(Engine& engine, const std::string& command, const json& request,
                       const Images& images) {
  // While a restart snapshot is pending, arming is the one command let through here, because it
  // drops the snapshot and starts afresh.
  if (engine.restart_snapshot && command != "arm") fail("RESTART_PROOF_PENDING");
  json reply;
  if (command == "transient_probe") {
    reply = handle_transient_probe(engine, request, images);
  } else if (command == "motion_bouncer") {
    reply = handle_motion_bouncer(engine, request, images);
  } else {
    if (command == "arm") {
      // Cleared before arming runs, so earlier checks are gone even if arming throws.
      engine.check_times = {-1.0, -1.0, -1.0};
      engine.empty_check_state.reset();
      engine.startup_recovery.reset();
      engine.restart_snapshot.reset();
      reply = three_camera_arm(engine.three_state, request, images);
    } else {
      reply = decide_throw(engine, request, images);
    }
    // Recorded darts or a hand in view contradict an empty board, so an empty check in progress is
    // dropped.
    if (!engine.three_state.entries.empty() || request.value("hand_seen", false))
      engine.empty_check_state.reset();
  }
  reply["executionBackend"] = execution_backend("");
  return reply;
}

json route(Engine& engine, const std::string& command, const json& request, const Images& images) {
  // Order matters: named commands are matched before the image count, otherwise a calibration with
  // one image would reach the single-camera detector. A calibration without images falls through
  // to the error at the end.
  const size_t n = images.size();
  if (command == "warm") return {{"status", "WARM"}, {"warmupMs", make_warmup_frames()}};
  if (command == "scope") return run_scope(engine, request);
  if (command == "decision_timeout") return run_decision_timeout(engine, request);
  if (command == "calibrate" && n >= 1) return calibrate_board(images[0], request);
  if (command == "confirm_empty") return run_confirm_empty(engine, request, images);
  if (command == "restart_empty_begin") return restart_empty_begin(engine, request, images);
  if (command == "restart_empty_check") return restart_empty_check(engine, request, images);
  if (command == "startup_check") return startup_empty_check(engine, request, images, false);
  if (command == "calibration_empty_check") return startup_empty_check(engine, request, images, true);
  if (n == 1) {
    // With one image, a command that is neither "arm" nor "adopt" is run as a detection; the
    // two-image branch does the same for whatever is not "arm".
    json reply = command == "arm"     ? mono_arm(engine.one_state, request, images[0])
                 : command == "adopt" ? mono_adopt(engine.one_state, request, images[0])
                                      : mono_detect(engine.one_state, request, images[0]);
    reply["executionBackend"] = execution_backend("_MONO");
    return reply;
  }
  if (n == 2) {
    json reply = command == "arm" ? duo_arm(engine.two_state, request, images)
                                  : duo_detect(engine.two_state, request, images);
    reply["executionBackend"] = execution_backend("_DUO");
    return reply;
  }
  if (n == 3 || n == 6) return run_three_cameras(engine, command, request, images);
  fail("THREE_CAMERAS_REQUIRED");
}

std::string error_reply(const char* message) {
  // The message may quote bytes of a broken request; they must not break the reply.
  return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

const char* abi_info_text() { return kAbiInfo; }

std::string execution_backend(const std::string& suffix) {
  // The suffix tells the engines apart in the reply: empty for three cameras, _MONO for one and
  // _DUO for two.
  return std::string("CPP_") + kPlatform + "_OPENCV_" + std::to_string(CV_VERSION_MAJOR) + "." +
         std::to_string(CV_VERSION_MINOR) + suffix;
}

Images wrap_images(const json& images) {
  // Anything but an array is refused with the JSON type error (null would pass as empty).
  const auto descriptors = images.get<std::vector<json>>();
  Images wrapped;
  for (const json& descriptor : descriptors) {
    const int width = read_image_side(descriptor.at("width"));
    const int height = read_image_side(descriptor.at("height"));
    const uint64_t length = read_buffer_number(descriptor.at("length"));
    // Three bytes per pixel and no row padding: 1280 × 720 needs exactly 2764800. The product is
    // formed in 64 bits so that large sides cannot overflow an int.
    if (length != static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u)
      fail("INVALID_IMAGE_BUFFER");
    const uint64_t pointer = read_buffer_number(descriptor.at("pointer"));
    if (pointer == 0) fail("NULL_IMAGE_BUFFER");
    // The matrix borrows the caller's memory without copying it. The buffer must stay valid during
    // the call, and an image kept beyond it needs its own copy.
    wrapped.emplace_back(height, width, CV_8UC3, reinterpret_cast<void*>(static_cast<uintptr_t>(pointer)));
  }
  return wrapped;
}

double calibrate_working_scale(const Images& images) {
  int rows = 0;
  // The tallest image sets one scale for the whole set. With a limit of 720 rows, for example,
  // 1080 rows would give 2/3; smaller frames keep 1.0 and are not enlarged.
  for (const cv::Mat& image : images) rows = std::max(rows, image.rows);
  return rows > kCalibrateMaxRowsPx ? static_cast<double>(kCalibrateMaxRowsPx) / rows : 1.0;
}

void apply_working_scale(double s, Images& images, json& request) {
  for (cv::Mat& image : images) {
    const cv::Size size(std::max(1L, std::lround(image.cols * s)), std::max(1L, std::lround(image.rows * s)));
    // Resizing into a new matrix leaves the caller's pixels untouched. A very flat image keeps at
    // least one pixel per side, since OpenCV refuses an empty target size.
    cv::Mat reduced;
    cv::resize(image, reduced, size, 0, 0, cv::INTER_AREA);
    image = reduced;
  }
  if (auto it = request.find("calibrations"); it != request.end() && it->is_array())
    for (json& homography : *it) homography = scale_rows(homography, s);
  if (auto it = request.find("camera_models"); it != request.end() && it->is_array()) {
    for (json& model : *it) {
      if (!model.is_object()) continue;
      auto k = model.find("K");
      if (k == model.end() || !is_number_array(*k, 9)) continue;
      std::vector<double> values = k->get<std::vector<double>>();
      // The nine numbers are a 3 × 3 matrix stored by rows; the first six are the two rows that
      // scale_rows also multiplies, and the last row stays.
      for (size_t i = 0; i < 6; ++i) values[i] *= s;
      *k = values;
    }
  }
  // The click and the previous calibration are full-frame pixels too; the calibration
  // works in the reduced image. Malformed values go on unchanged for calibrate to refuse.
  if (auto it = request.find("click_px"); it != request.end() && is_number_array(*it, 2))
    *it = json::array({(*it)[0].get<double>() * s, (*it)[1].get<double>() * s});
  if (auto it = request.find("prior"); it != request.end() && is_matrix3(*it)) *it = scale_rows(*it, s);
}

namespace {

// Multiplies a point [x, y] by s; other values stay as they are.
void scale_point(json& point, double s) {
  if (is_number_array(point, 2)) point = json::array({point[0].get<double>() * s, point[1].get<double>() * s});
}

// Brings the board's place in a calibration reply (its homographies, points and ellipse) into
// full-frame pixels, so that the caller arms, draws and stores it on the frame it gave. The fit's
// figures (the report, the lens term's rms) stay as measured in the reduced image.
void restore_calibration_pixels(double s, json& reply) {
  // Undoes the reduction: with s = 0.5 the factor is 2, and a point at (400, 300) returns to (800,
  // 600). Missing or malformed entries are passed over, so a reply without a found board goes
  // through unchanged.
  const double up = 1.0 / s;
  auto matrix = [&](json& object, const char* key) {
    if (auto it = object.find(key); it != object.end() && is_matrix3(*it)) *it = scale_rows(*it, up);
  };
  matrix(reply, "board_to_image");
  matrix(reply, "initial_board_to_image");
  if (auto it = reply.find("lens"); it != reply.end() && it->is_object()) matrix(*it, "board_to_image");
  if (auto it = reply.find("points_px"); it != reply.end() && it->is_array())
    for (json& point : *it) scale_point(point, up);
  if (auto it = reply.find("bull_px"); it != reply.end()) scale_point(*it, up);
  if (auto it = reply.find("initial"); it != reply.end() && it->is_object())
    if (auto bull = it->find("bull_px"); bull != it->end()) scale_point(*bull, up);
  if (auto it = reply.find("ellipse"); it != reply.end() && it->is_object()) {
    if (auto c = it->find("center"); c != it->end()) scale_point(*c, up);
    // The axes are a pair of pixel lengths, and both directions share one factor, so the point
    // helper fits them too.
    if (auto a = it->find("axes"); a != it->end()) scale_point(*a, up);
  }
}

}  // namespace

void restore_working_scale(double s, json& reply) {
  if (auto it = reply.find("calibrations"); it != reply.end() && it->is_array()) {
    for (json& homography : *it)
      if (homography.is_array() && homography.size() == 3) homography = scale_rows(homography, 1.0 / s);
  }
  restore_calibration_pixels(s, reply);
  // Tells the caller that the fit was made on a reduced image, and by how much.
  reply["working_scale"] = s;
}

void apply_ignore_surround(ThreeCameraState& state, bool ignore_surround) {
  // A pending transient was judged under the old setting and is dropped on a real change;
  // repeating the same setting keeps it.
  if (state.ignore_surround != ignore_surround) state.pending_transient = nullptr;
  state.ignore_surround = ignore_surround;
}

void use_one_opencv_thread() {
  // The thread count is an OpenCV global that other code in the process may have changed, so it is
  // checked on each call and set only when it differs.
  if (cv::getNumThreads() != 1) cv::setNumThreads(1);
}

json run_engine_call(Engine& engine, const char* request_text) {
  use_one_opencv_thread();
  if (request_text == nullptr) fail("NULL_REQUEST");
  json request = json::parse(request_text, nullptr, true, false);
  // Images are read before the command, so "images" must be present as an array, if only an empty
  // one, even for commands that use none.
  Images images = wrap_images(request.at("images"));
  const std::string command = request.at("command").get<std::string>();

  double scale = 1.0;
  // Copies the matrix headers, not the pixels. The reduction replaces the entries of images with
  // new matrices, so these still point at the full frames needed after the fit.
  const Images frames = images;
  if (command == "calibrate" && !images.empty()) {
    scale = calibrate_working_scale(images);
    // Kept in the engine after this call, also when it is 1.0, so a later calibration on small
    // frames replaces an earlier reduction.
    engine.working_scale = scale;
    if (scale < 1.0) apply_working_scale(scale, images, request);
  }

  // Reset here so that searchAudit counts the searches since this call began. The counter is
  // global, so calls on other engines at the same time share it.
  g_measured_searches.store(0);
  // A global setting too: it holds for later calls and other engines until a request names it
  // again.
  if (auto it = request.find("dart_3d"); it != request.end() && it->is_boolean())
    g_dart_3d.store(it->get<bool>());

  json reply = route(engine, command, request, images);
  reply["searchAudit"] = search_audit();
  // The reply must be in full-frame pixels before the refinement, which works on the full first
  // frame; the other order would mix two pixel scales.
  if (scale < 1.0) {
    restore_working_scale(scale, reply);
    if (command == "calibrate") refine_reply_on_frame(frames[0], reply);
  }
  return reply;
}

const char* call_engine(Engine& engine, const char* request_text) noexcept {
  try {
    // The inner handlers turn failures into a reply text. The outer one covers what can fail
    // outside them, such as taking the lock or building the error text itself, and returns a
    // constant that needs no memory.
    std::lock_guard<std::mutex> lock(engine.mutex);
    try {
      // Strict dumping throws on invalid UTF-8 in a reply, which then becomes an error reply
      // instead of silently altered text.
      engine.reply_text = run_engine_call(engine, request_text).dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& error) {
      engine.reply_text = error_reply(error.what());
    } catch (...) {
      engine.reply_text = error_reply("UNKNOWN_ERROR");
    }
    // The pointer refers to the engine's own string and holds until the next call on this engine.
    return engine.reply_text.c_str();
  } catch (...) {
    return kInternalErrorReply;
  }
}

int copy_engine_image(Engine* engine, int camera, int which, uint8_t* dst, uint64_t size) noexcept {
  if (engine == nullptr || dst == nullptr || camera < 0 || camera > 2) return -1;
  try {
    // Waits for a running call, so the image cannot be replaced by the engine halfway through the
    // copy.
    std::lock_guard<std::mutex> lock(engine->mutex);
    const Camera& record = engine->three_state.cameras[static_cast<size_t>(camera)];
    // A number other than 0, 1 or 2 selects the remaining mask; it is not refused.
    const cv::Mat& image = which == 0   ? record.reference_bgr
                           : which == 1 ? record.frame_bgr
                           : which == 2 ? record.change_mask
                                        : record.remaining_mask;
    // The size must match exactly, neither smaller nor larger, and the rows must lie without gaps
    // because they are copied in one block. An image not yet taken is empty and gives -2, while
    // bad arguments give -1.
    if (image.empty() || !image.isContinuous() || size != image.total() * image.elemSize()) return -2;
    std::memcpy(dst, image.data, size);
    return 0;
  } catch (...) {
    return -2;
  }
}

}  // namespace arwk
