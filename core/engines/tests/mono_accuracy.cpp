/*
 * Plays rendered one-camera scenes to one or more players, each an engine with its own way of
 * being fed and armed, and scores their replies against the scene's truth. A sequence is rendered
 * once; frame 0 arms each player, the later frames are stepped through in order, and each reply is
 * cut down to a small record. When the last frame is through, the records are matched with the
 * landed darts and take-outs and added to the player's run, which then yields a summary, JSON or a
 * table. Environment variables choose what the players arm with and whether pictures and replies
 * of single cases are written out.
 */
#include "mono_accuracy.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <limits>
#include <sstream>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"
#include "calibration/radial_lens.h"
#include "engine/engine.h"
#include "session/engine_bridge.h"
#include "engines/tests/engine_requests.h"

namespace arwk::accuracy {

using json = nlohmann::json;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// What is kept of one reply. An empty status means that no reply came for the frame, either
// because the session sent nothing or because the player was not armed. Label, method and point
// are filled just for an accepted dart that came with its entry.
struct Frame {
  std::string status, reason;
  bool has_entry = false;
  std::string label, method;
  cv::Point2d point;
  int darts = 0;  // "engine_flags" "darts"
  std::string voted;  // field of the eye vote in the reply's "decision", when resolved
  cv::Point2d voted_point;
  std::string nominal;  // the geometry's field when the bed colour changed it
  json judged;  // a new-dart reply, kept when ARWK_ACCURACY_DUMP is set
  json refine;
};

// Null for an unset or empty variable, which switches the dumps off. The directory has to exist
// already, as nothing here creates it.
const char* dump_dir() {
  const char* d = std::getenv("ARWK_ACCURACY_DUMP");
  return d != nullptr && *d ? d : nullptr;
}

// This text is the key of the status counts, of a dart's run of replies and of a take-out's
// report.
std::string key_of(const Frame& f) { return f.reason.empty() ? f.status : f.status + "/" + f.reason; }

// "A x3, B" for the run-length of keys.
std::string compress(const std::vector<std::string>& keys) {
  // The separators matter to summary(), which cuts at the first comma and then at " x" to get the
  // first key back: "A x3, B" gives "A".
  std::string out;
  for (size_t i = 0; i < keys.size();) {
    // Frames i up to, but not including, j share one key.
    size_t j = i;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    if (!out.empty()) out += ", ";
    out += keys[i];
    if (j - i > 1) out += " x" + std::to_string(j - i);
    i = j;
  }
  return out;
}

// Renders the scene's frames a few ahead on long-lived worker threads and hands them out in
// order. A thread per frame would register thousands of short-lived threads with OpenCV's pool.
// OpenCV is set to the engine's one thread before the workers start: the engine's first call
// would set it otherwise, and that tears down the pool under a worker's remap or blur.
class FrameSource {
 public:
  // Scene and seconds are held by reference, so both have to outlive this object.
  FrameSource(const scene::Scene& scene, double& seconds) : scene_(scene), seconds_(seconds) {
    use_one_opencv_thread();
    for (int i = 0; i < kAhead; ++i) workers_.emplace_back([this] { work(); });
  }
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;
  ~FrameSource() {
    {
      // The flag is set under the lock, so a worker that has just tested its condition cannot fall
      // asleep and miss the wake-up. A worker busy rendering finishes its frame before it sees the
      // flag, and join waits for that.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }

  // Frames are asked for in order.
  cv::Mat at(int frame) {
    const auto t = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // The limit never goes down and stops at the last frame. Asking for frame 0 of a long scene
    // releases frames 0 to 3.
    wanted_ = std::max(wanted_, std::min(frame + kAhead, scene_.frame_count() - 1));
    wake_.notify_all();
    ready_.wait(lock, [&] { return done_.count(frame) > 0 || failure_; });
    // A failure in any worker ends the run here, even if the frame asked for is ready.
    if (failure_) std::rethrow_exception(failure_);
    cv::Mat image = std::move(done_[frame]);
    // A frame is handed out once. Asking for it a second time would wait for ever, because the
    // workers do not go back.
    done_.erase(frame);
    lock.unlock();
    // Counts the time the caller waited, not the time the workers spent rendering, which overlaps
    // with the engines' work.
    seconds_ += seconds_since(t);
    return image;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Sleeps until a frame within the limit is left to take, so that at most a few finished
      // images are held in memory.
      wake_.wait(lock, [&] { return stop_ || next_ <= wanted_; });
      if (stop_) return;
      // The number is taken under the lock, so no frame is rendered twice; the rendering itself
      // runs without the lock, side by side with the other workers.
      const int f = next_++;
      lock.unlock();
      cv::Mat image;
      std::exception_ptr failure;
      try {
        image = scene_.render(f, 0);
      } catch (...) {
        // An exception leaving a thread would end the program, so it is carried over to the caller
        // of at().
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) failure_ = failure;
      // After a failure this stores an empty image, which is not handed out because at() looks at
      // the failure first.
      done_[f] = std::move(image);
      ready_.notify_all();
    }
  }

  // Both the number of workers and how far they run ahead of the frame asked for.
  static constexpr int kAhead = 3;
  const scene::Scene& scene_;
  double& seconds_;
  std::mutex mutex_;
  std::condition_variable wake_, ready_;
  int next_ = 0;
  int wanted_ = -1;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::map<int, cv::Mat> done_;
  std::vector<std::thread> workers_;
};

// Where the reported board point lies in the image, against the dart as drawn: at the tip,
// on the barrel, on the shaft or flight, below the tip (its shadow), or elsewhere.
std::string where_on_dart(const scene::Scene& scene, int frame, int dart, cv::Point2d board_mm) {
  // The reported point is drawn into the image and compared there with the dart's axis, sampled
  // every millimetre from the tip upwards. The nearest sample tells both how far off the axis the
  // point lies and how far up the dart.
  const cv::Point2d px = scene.board_pixel(frame, 0, board_mm);
  const double length = scene.dart_length_mm(dart);
  double best = std::numeric_limits<double>::infinity(), along = 0.0;
  for (double mm = 0.0; mm <= length; mm += 1.0) {
    const double d = cv::norm(scene.image_axis_point(frame, 0, dart, mm) - px);
    if (d < best) best = d, along = mm;
  }
  const scene::Dart& d = scene.setup().darts[static_cast<size_t>(dart)];
  char text[64];
  // More than 12 px from the axis counts as off the dart. Image y grows downwards, so a point over
  // 12 px lower than the tip is called below it.
  if (best > 12.0) {
    const cv::Point2d tip = scene.image_axis_point(frame, 0, dart, 0.0);
    std::snprintf(text, sizeof text, "%s (%.0f px)", px.y > tip.y + 12.0 ? "below the tip" : "off the dart",
                  cv::norm(px - tip));
  } else if (along < 5.0) {
    std::snprintf(text, sizeof text, "tip");
  } else {
    // The first 5 mm were already called the tip, so "point" starts there and ends where the
    // barrel begins. The text before the bracket is the group that summary() counts by.
    const double barrel_end = d.style.point_length_mm + d.style.barrel_length_mm;
    std::snprintf(text, sizeof text, "%s (%.0f mm up)", along < d.style.point_length_mm ? "point"
                                                        : along < barrel_end ? "barrel" : "shaft or flight", along);
  }
  return text;
}

}  // namespace

// Fits a plain homography to the board as the scene draws it at the given height above the face.
// It uses 11 rings of 40 points, from 10 to 170 mm, and the centre, 441 pairs in all, so whatever
// a homography cannot express is spread over the board.
cv::Matx33d fitted_board(const scene::Scene& scene, int frame, double height_mm) {
  std::vector<cv::Point2f> board, image;
  for (double r = 10.0; r <= 170.0; r += 16.0)
    for (int k = 0; k < 40; ++k) {
      const cv::Point2d mm = scene::board_point(r, 9.0 * k);
      board.emplace_back(mm);
      image.emplace_back(scene.board_pixel(frame, 0, mm, height_mm));
    }
  board.emplace_back(0.f, 0.f);
  image.emplace_back(scene.board_pixel(frame, 0, {0.0, 0.0}, height_mm));
  // Method 0 is the least-squares fit over all pairs; nothing is thrown out as an outlier, since
  // the points are computed and not measured.
  cv::Mat h = cv::findHomography(board, image, 0);
  if (h.empty()) return scene.homography(frame, 0);
  // Brings the last element to 1, so that the matrices have a common scale.
  h /= h.at<double>(2, 2);
  return cv::Matx33d(h);
}

// The radial term acts on the radius divided by a focal length, and the arm's lens model uses a
// focal length of its own. To bend the image equally, the coefficient is multiplied by the squared
// ratio of the two: with half the camera's focal length it becomes a quarter. A camera without
// distortion gives null, and the arm request then carries no lens.
json true_lens(const scene::SceneCamera& cam) {
  if (cam.radial[0] == 0.0) return nullptr;
  const double f = RadialLens::for_image(cam.size, 1.0).f / cam.K(0, 0);
  return {{"k1", cam.radial[0] * f * f}, {"board_to_image", calibration_of(cam.homography())}};
}

namespace {

Frame read_reply(const json& reply) {
  Frame out;
  // An error reply becomes a status of its own, so it shows up in the status counts and in a
  // dart's replies instead of passing for a quiet frame.
  if (reply.contains("error")) {
    out.status = "ERROR";
    out.reason = reply["error"].is_string() ? reply["error"].get<std::string>() : reply["error"].dump();
    return out;
  }
  out.status = reply.value("status", "");
  if (reply.contains("reason") && reply["reason"].is_string()) out.reason = reply["reason"];
  if (reply.contains("engine_flags")) out.darts = reply["engine_flags"].value("darts", 0);
  // The decision has a point just when the vote was resolved, so its presence is the test. An
  // unresolved vote leaves the voted field empty.
  if (reply.contains("decision") && reply["decision"].is_object() && reply["decision"].contains("point")) {
    const json& d = reply["decision"];
    out.voted = d.value("field", "");
    out.voted_point = {d["point"][0].get<double>(), d["point"][1].get<double>()};
  }
  if (dump_dir() != nullptr && (out.status == "DART_CANDIDATE" || out.status == "POSITION_UNRESOLVED"))
    out.judged = reply;
  if (out.status == "DART_CANDIDATE" && reply.contains("entry")) {
    const json& e = reply["entry"];
    out.has_entry = true;
    if (reply.contains("tip_on_dart")) out.refine = reply["tip_on_dart"];
    out.label = e["field"].value("label", "");
    out.method = e.value("method", "");
    // Kept just when the bed colour chose the field. summary() then compares this field and the
    // reported one with the truth to see whether the colour helped or harmed.
    if (e.contains("field") && e["field"].is_object() && e["field"].contains("selection") &&
        e["field"]["selection"].value("reason", "") == "BED_COLOUR_AT_TIP")
      out.nominal = e["field"].value("nominal_field", "");
    out.point = {e["board_xy_nominal_mm"][0].get<double>(), e["board_xy_nominal_mm"][1].get<double>()};
  }
  return out;
}

// Largest distance on the 170-mm circle between two homographies' images (px).
double board_error_px(const json& found, const cv::Matx33d& truth) {
  // Compares the two at 16 points, 22.5 degrees apart, and keeps the largest distance. Both are
  // divided by their third coordinate, so the scale of either matrix does not matter.
  double worst = 0.0;
  for (int k = 0; k < 16; ++k) {
    const double a = 2.0 * CV_PI * k / 16.0;
    const cv::Vec3d p(170.0 * std::cos(a), 170.0 * std::sin(a), 1.0);
    cv::Vec3d q(0, 0, 0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q[i] += found[i][j].get<double>() * p[j];
    const cv::Vec3d t = truth * p;
    worst = std::max(worst, std::hypot(q[0] / q[2] - t[0] / t[2], q[1] / q[2] - t[1] / t[2]));
  }
  return worst;
}

// The board face and the plane of the wires' axes, fitted to the frame as drawn.
struct TrueBoards {
  // Two planes are needed because the wires stand off the face: seen at a slant, a wire's axis and
  // the face beneath it fall on different pixels. Players on the true board arm with the face,
  // while a player's own calibration is measured against the wires.
  cv::Matx33d face, wires;
  double wire_height_mm = 0.0;  // of the wires' axes above the face
  json lens;                    // the camera's own lens term, for players armed with the truth
};

// Players on the true board arm with the camera's lens term; ARWK_ACCURACY_TRUE_LENS=0 arms
// them with the fitted face alone.
json true_lens_of(const scene::Scene& scene) {
  // Just the exact text "0" switches the term off; an unset variable or any other text leaves it
  // on.
  const char* v = std::getenv("ARWK_ACCURACY_TRUE_LENS");
  if (v != nullptr && std::string(v) == "0") return nullptr;
  return true_lens(scene.camera(0, 0));
}

// The wires' height that players on their own calibration arm with (the calibration finds
// the wires' plane); ARWK_ACCURACY_FACE=0 arms them as if it were the face.
double own_wire_height(const TrueBoards& truth) {
  const char* v = std::getenv("ARWK_ACCURACY_FACE");
  return v != nullptr && std::string(v) == "0" ? 0.0 : truth.wire_height_mm;
}

// The calibration's lens term that players on their own calibration arm with (null for none);
// ARWK_ACCURACY_LENS=0 arms them without it.
json own_lens(const json& calibrated) {
  const char* v = std::getenv("ARWK_ACCURACY_LENS");
  if (v != nullptr && std::string(v) == "0") return nullptr;
  // A calibration that reports no lens gives null here, and the arm request is then made without
  // one.
  return calibrated.value("lens", json());
}

// One engine fed with the frames of a sequence, the way a player names it.
class Feeder {
 public:
  // The player and the run are kept by reference and must outlive the feeder, which adds its times
  // and calibration counts to the run directly.
  Feeder(const Player& player, Run& run) : player_(player), run_(run) {}
  virtual ~Feeder() = default;
  // Arms on the first frame; false (with frame 0 marked) when the arm is refused.
  virtual bool arm(const cv::Mat& first, const TrueBoards& truth, Frame& out) = 0;
  // The reply to one frame; an empty status when nothing reached the engine.
  virtual Frame step(const cv::Mat& image, double time) = 0;

 protected:
  // The board to arm with, from a "calibrate" reply when the player calibrates itself.
  json board_from(const json& calibrated, const TrueBoards& truth) {
    // The error is measured against the plane of the wires, because that is the plane the
    // calibration finds. The worst value over the whole run is kept.
    if (player_.board == Board::own && calibrated.value("accepted", false) && calibrated.contains("board_to_image")) {
      run_.calibration_px = std::max(run_.calibration_px, board_error_px(calibrated["board_to_image"], truth.wires));
      return calibrated["board_to_image"];
    }
    // A refused calibration is counted and the player goes on with the true face, so that its
    // darts can still be scored.
    if (player_.board == Board::own) ++run_.calibrations_refused;
    return calibration_of(truth.face);
  }
  // Frames the engine reports as unchanged are left out, because their short times would pull the
  // percentiles of the working frames down.
  void timed(const json& reply) {
    if (reply.is_object() && reply.contains("processMs") && !reply.value("unchanged", false))
      run_.new_dart_ms.push_back(reply["processMs"].get<double>());
  }
  const Player& player_;
  Run& run_;
};

class EngineCallFeeder : public Feeder {
 public:
  using Feeder::Feeder;
  ~EngineCallFeeder() override { arwk_destroy(engine_); }
  bool arm(const cv::Mat& first, const TrueBoards& truth, Frame& out) override {
    json calibrated = json::object();
    // Remembered so that the rise of the count within board_from() tells whether this player's own
    // calibration was used.
    const int refused_before = run_.calibrations_refused;
    if (player_.board == Board::own)
      calibrated = call({{"command", "calibrate"}, {"up_deg", -90.0}}, first);
    // The board has to be chosen before the count is compared below, as board_from() is what
    // raises it.
    json request = {{"command", "arm"}, {"calibration", board_from(calibrated, truth)}};
    // The wire height and the lens have to come from the same source as the board. A player on its
    // own calibration gets the height and that calibration's lens; one on the true board, or one
    // that fell back to it, gets the camera's true lens and no wire height.
    if (player_.board == Board::own && run_.calibrations_refused == refused_before) {
      request["wire_height_mm"] = own_wire_height(truth);
      if (const json lens = own_lens(calibrated); lens.is_object()) request["lens"] = lens;
    } else if (truth.lens.is_object()) {
      request["lens"] = truth.lens;
    }
    const json armed = call(request, first);
    out = read_reply(armed);
    return !armed.contains("error");
  }
  Frame step(const cv::Mat& image, double time) override {
    const json reply = call({{"command", "detect"}, {"epoch", 1}, {"time", time}}, image);
    timed(reply);
    return read_reply(reply);
  }

 private:
  // The measured time includes writing the request and parsing the reply, which is also work a
  // caller of this interface has. The image is passed by its address, so it has to stay alive
  // until the call returns.
  json call(json request, const cv::Mat& image) {
    request["images"] = json::array({descriptor(image)});
    const auto t = std::chrono::steady_clock::now();
    json reply = json::parse(arwk_call(engine_, request.dump().c_str()));
    run_.engine_s += seconds_since(t);
    return reply;
  }
  ArwkEngine* engine_ = arwk_create();
};

// Feeds the frames through the session's bridge. It arms by the same rules as the engine-call
// player, so that differences between the two come from the way they are fed.
class SessionStepFeeder : public Feeder {
 public:
  using Feeder::Feeder;
  bool arm(const cv::Mat& first, const TrueBoards& truth, Frame& out) override {
    const auto t = std::chrono::steady_clock::now();
    // Diagnostics are asked for just when cases are being dumped.
    bridge_.diagnostics = dump_dir() != nullptr;
    // The first frame has to go in before calibrating and arming, since neither of those calls is
    // given an image.
    bridge_.detect_step(first, 0.0);
    json calibrated = json::object();
    if (player_.board == Board::own) calibrated = json::parse(bridge_.calibrate_up(-90.0));
    const int refused_before = run_.calibrations_refused;
    const json board = board_from(calibrated, truth);
    ArmOptions options;
    if (player_.board == Board::own && run_.calibrations_refused == refused_before) {
      options.wire_height_mm = own_wire_height(truth);
      options.lens = own_lens(calibrated);
    } else if (truth.lens.is_object()) {
      options.lens = truth.lens;
    }
    const json armed = json::parse(bridge_.arm(board.dump(), options));
    // The first step, the calibration and the arming all count as engine time.
    run_.engine_s += seconds_since(t);
    out = read_reply(armed);
    return !armed.contains("error");
  }
  Frame step(const cv::Mat& image, double time) override {
    const auto t = std::chrono::steady_clock::now();
    const DetectStepText text = bridge_.detect_step(image, time);
    run_.engine_s += seconds_since(t);
    json step = json::parse(text.text);
    // A step without a result object means that nothing reached the engine. The empty status tells
    // the caller to carry the dart count over from the frame before.
    if (!step["result"].is_object()) return {};
    timed(step["result"]);
    // The diagnostics are merged into the result so that read_reply() and the dumps find them in
    // the places where an engine call's reply has them.
    if (step.contains("diagnostics")) step["result"].update(step["diagnostics"]);
    return read_reply(step["result"]);
  }

 private:
  EngineBridge bridge_;
};

std::unique_ptr<Feeder> feeder_for(const Player& player, Run& run) {
  if (player.feed == Feed::session_step) return std::make_unique<SessionStepFeeder>(player, run);
  return std::make_unique<EngineCallFeeder>(player, run);
}

void score_sequence(const scene::Scene& scene, const std::vector<Frame>& frames, Run& run);

}  // namespace

// Gives for example "engine_call/true_board". The dumps use it in file names, with the slash
// turned into an underscore.
std::string Player::name() const {
  return std::string(feed == Feed::engine_call ? "engine_call" : "session_step") +
         (board == Board::truth ? "/true_board" : "/own_board");
}

// Plays the scene with one default player in a run of its own and then adds the results to the
// caller's, so calls in a row for several scenes build up one run.
void run_sequence(const scene::SceneSetup& setup, Run& run) {
  std::vector<Run> runs(1);
  run_sequence(setup, {Player{}}, runs);
  Run& r = runs[0];
  run.darts.insert(run.darts.end(), r.darts.begin(), r.darts.end());
  run.takeouts.insert(run.takeouts.end(), r.takeouts.begin(), r.takeouts.end());
  run.extras.insert(run.extras.end(), r.extras.begin(), r.extras.end());
  for (const auto& [k, v] : r.empty_throws) run.empty_throws[k] += v;
  for (const auto& [k, v] : r.statuses) run.statuses[k] += v;
  run.new_dart_ms.insert(run.new_dart_ms.end(), r.new_dart_ms.begin(), r.new_dart_ms.end());
  run.frames += r.frames;
  run.render_s += r.render_s;
  run.engine_s += r.engine_s;
}

// The frames are rendered once and shown to the players one after the other, so the players are
// compared on identical images. The runs are indexed like the players and must be at least as
// many; their contents are added to, not replaced.
void run_sequence(const scene::SceneSetup& setup, const std::vector<Player>& players, std::vector<Run>& runs) {
  const scene::Scene scene(setup);
  double render_s = 0.0;
  // Declared after the scene and the time it refers to, so its workers are stopped and joined
  // before either goes away, even when an exception leaves this function.
  FrameSource source(scene, render_s);
  const size_t n = players.size();
  std::vector<std::unique_ptr<Feeder>> feeders;
  std::vector<std::vector<Frame>> frames(n, std::vector<Frame>(static_cast<size_t>(scene.frame_count())));
  std::vector<bool> armed(n, false);
  const cv::Mat first = source.at(0);
  // The wire's axis lies half a wire width below its top: a wire 1.6 mm high and 1.2 mm wide has
  // its axis 1.0 mm above the face.
  const double wire_axis_mm = setup.board.wire_height_mm - 0.5 * setup.board.wire_width_mm;
  const TrueBoards truth{fitted_board(scene, 0, 0.0), fitted_board(scene, 0, wire_axis_mm), wire_axis_mm,
                         true_lens_of(scene)};
  for (size_t p = 0; p < n; ++p) {
    feeders.push_back(feeder_for(players[p], runs[p]));
    // The reply to arming is stored as frame 0. Scoring and the status counts start at frame 1, so
    // it is not taken for a throw.
    armed[p] = feeders[p]->arm(first, truth, frames[p][0]);
  }
  for (int f = 1; f < scene.frame_count(); ++f) {
    const cv::Mat image = source.at(f);
    for (size_t p = 0; p < n; ++p) {
      // A player whose arm was refused keeps empty frames to the end. The sequence is still
      // scored, and its darts then count as missed.
      if (!armed[p]) continue;
      Frame out = feeders[p]->step(image, f / setup.fps);
      // A frame the session did not send keeps the engine's dart count of the one before.
      if (out.status.empty()) out.darts = frames[p][static_cast<size_t>(f - 1)].darts;
      else ++runs[p].statuses[key_of(out)];
      frames[p][static_cast<size_t>(f)] = std::move(out);
    }
  }
  // Ends the engines before the scoring, which needs just the stored frames and may render again
  // for the dumps.
  feeders.clear();
  for (size_t p = 0; p < n; ++p) {
    // Each player bears an equal share of the rendering time, so the shares add up to what was
    // really spent.
    runs[p].render_s += render_s / static_cast<double>(n);
    score_sequence(scene, frames[p], runs[p]);
  }
}

std::vector<Run> run_set(const std::vector<scene::SceneSetup>& set, const std::vector<Player>& players) {
  std::vector<Run> runs(players.size());
  // The name has to be set before the sequences run, because scoring uses it for the names of the
  // dumped files.
  for (size_t p = 0; p < players.size(); ++p) runs[p].name = players[p].name();
  for (const scene::SceneSetup& s : set) run_sequence(s, players, runs);
  return runs;
}

namespace {

// The colour along the dart's true axis, a line a millimetre from 3 mm beyond the tip to
// the barrel's end: the largest channel step against the reference on the axis (within
// 1 px across) and 6 px beside it, and both colours. Shows where the dart's change ends.
void write_axis_profile(const std::filesystem::path& path, const scene::Scene& scene, int frame, int dart,
                        const cv::Mat& reference, const cv::Mat& image) {
  const scene::DartStyle& style = scene.setup().darts[static_cast<size_t>(dart)].style;
  // The largest change among the three colour channels at the nearest pixel. Outside the image it
  // is 0, so samples at the border read as unchanged instead of reading past the data.
  const auto step = [&](cv::Point2d p) {
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) return 0;
    int most = 0;
    for (int k = 0; k < 3; ++k)
      most = std::max(most, std::abs(image.at<cv::Vec3b>(y, x)[k] - reference.at<cv::Vec3b>(y, x)[k]));
    return most;
  };
  std::ofstream out(path);
  out << "# mm x y axis_step side_step frame_bgr reference_bgr (point " << style.point_length_mm << " mm, barrel to "
      << style.point_length_mm + style.barrel_length_mm << " mm)\n";
  const cv::Point2d tip = scene.image_axis_point(frame, 0, dart, 0.0);
  const cv::Point2d up = scene.image_axis_point(frame, 0, dart, 10.0) - tip;
  // u is the image direction from the tip towards the barrel and n is u turned by a right angle.
  // The small lower bound avoids dividing by zero when the dart points at the camera and both
  // samples fall on one pixel.
  const cv::Point2d u = up * (1.0 / std::max(cv::norm(up), 1e-9)), n(-u.y, u.x);
  for (double mm = -3.0; mm <= style.point_length_mm + style.barrel_length_mm; mm += 1.0) {
    const cv::Point2d c = mm >= 0.0 ? scene.image_axis_point(frame, 0, dart, mm) : tip + mm * u;
    const int x = static_cast<int>(std::lround(c.x)), y = static_cast<int>(std::lround(c.y));
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
    int on_axis = 0;
    // Three pixels across, because the rounded axis may pass beside a thin point.
    for (int k = -1; k <= 1; ++k) on_axis = std::max(on_axis, step(c + k * n));
    // The larger of both sides, 6 px off the axis. A high value there means the change is wider
    // than the axis itself, as with a barrel or a shadow.
    const int side = std::max(step(c + 6.0 * n), step(c - 6.0 * n));
    const cv::Vec3b a = image.at<cv::Vec3b>(y, x), b = reference.at<cv::Vec3b>(y, x);
    out << mm << " " << x << " " << y << " " << on_axis << " " << side << " " << int(a[0]) << "," << int(a[1]) << ","
        << int(a[2]) << " " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << "\n";
  }
}

// The first judged frame after a wrong or missed dart's landing (and the frame that reported
// it, when that is a later one), with the true tip (green), the reported or voted point (red)
// and the reply, into ARWK_ACCURACY_DUMP.
void dump_case(const scene::Scene& scene, const std::vector<Frame>& frames, const DartResult& r, int end,
               const std::string& player) {
  // Player, sequence and dart number keep the files of different cases apart; slashes would
  // otherwise be read as directories.
  std::string stem = player + "_" + r.sequence + "_d" + std::to_string(r.dart);
  std::replace(stem.begin(), stem.end(), '/', '_');
  const std::filesystem::path dir = dump_dir();
  {
    // Every judged frame's decision, a line each.
    std::ofstream lines(dir / (stem + "_frames.txt"));
    for (int f = r.land_frame; f < end; ++f) {
      const Frame& fr = frames[static_cast<size_t>(f)];
      lines << f << " " << key_of(fr);
      // The reply itself was kept just for frames that gave a candidate or an unresolved position,
      // so other frames get their status alone.
      if (!fr.judged.is_null() && fr.judged.contains("decision")) {
        const json& d = fr.judged["decision"];
        lines << " " << d.value("method", "");
        if (d.contains("point"))
          lines << " " << d.value("field", "") << " " << cv::norm(fr.voted_point - r.tip_mm) << " mm";
      }
      lines << "\n";
    }
  }
  // The first judged frame, and the reporting frame when it is another; a stuck dart never judged
  // gets its frame a few frames on from the landing.
  bool judged = false;
  for (int f = r.land_frame; f < end && !judged; ++f) judged = !frames[static_cast<size_t>(f)].judged.is_null();
  // Stays -1, which matches no frame, when some frame was judged or the dart bounced out.
  // Otherwise it is 8 frames after the landing, or the last frame before the next event if that
  // comes sooner.
  const int unjudged = judged || r.bounce ? -1 : std::min(r.land_frame + 8, end - 1);
  int first = -1;
  for (int f = r.land_frame; f < end; ++f) {
    const Frame& fr = frames[static_cast<size_t>(f)];
    if (fr.judged.is_null() && f != unjudged) continue;
    // After the first picture, just the reporting frame is still of interest.
    if (first >= 0 && f != r.report_frame) continue;
    if (first < 0) first = f;
    cv::Mat image = scene.render(f, 0);
    // Copied before the circles are drawn, because the plain crop and the axis profile need the
    // untouched colours.
    const cv::Mat raw = image.clone();
    const cv::Point2d tip = scene.image_tip(f, 0, r.dart);
    cv::circle(image, tip, 6, {0, 255, 0}, 1, cv::LINE_AA);
    const json d = fr.judged.is_object() ? fr.judged.value("decision", json::object()) : json::object();
    if (d.contains("point"))
      cv::circle(image, scene.board_pixel(f, 0, {d["point"][0].get<double>(), d["point"][1].get<double>()}), 6,
                 {0, 0, 255}, 1, cv::LINE_AA);
    // A square of 400 px around the true tip, cut off at the image's edges. Its corner is stored
    // with the truth so that positions in the crop can be traced back to the image.
    const cv::Rect box = cv::Rect(cv::Point(static_cast<int>(tip.x) - 200, static_cast<int>(tip.y) - 200), cv::Size(400, 400)) &
                         cv::Rect(0, 0, image.cols, image.rows);
    const std::string name = stem + "_f" + std::to_string(f);
    cv::imwrite((dir / (name + ".png")).string(), image(box));
    // The same crop without marks, and a few frames before the landing, for a look at the
    // colours of dart and bed.
    cv::imwrite((dir / (name + "_raw.png")).string(), raw(box));
    // Five frames before the landing the dart is not there yet, so this shows the bare bed and
    // serves as the reference of the profile.
    const cv::Mat before = scene.render(std::max(0, r.land_frame - 5), 0);
    cv::imwrite((dir / (name + "_before.png")).string(), before(box));
    write_axis_profile(dir / (name + "_axis.txt"), scene, f, r.dart, before, raw);
    // For a frame that was not judged this is null, and adding the truth turns it into an object.
    json out = fr.judged;
    out["truth"] = {{"tip_px", {tip.x, tip.y}}, {"tip_mm", {r.tip_mm.x, r.tip_mm.y}}, {"field", r.true_label},
                    {"crop_px", {box.x, box.y}}};
    std::ofstream(dir / (name + ".json")) << out.dump(1) << "\n";
    // Goes on just while the reporting frame still lies ahead.
    if (r.report_frame <= f) return;
  }
}

// An extra throw's frame with the reported point (red), the frame before it and the reply, into
// ARWK_ACCURACY_DUMP.
void dump_extra(const scene::Scene& scene, const std::vector<Frame>& frames, const std::string& player,
                const std::string& sequence, int f) {
  std::string stem = player + "_" + sequence + "_extra_f" + std::to_string(f);
  std::replace(stem.begin(), stem.end(), '/', '_');
  const std::filesystem::path dir = dump_dir();
  const Frame& fr = frames[static_cast<size_t>(f)];
  cv::Mat image = scene.render(f, 0);
  const cv::Mat before = scene.render(std::max(0, f - 1), 0);
  const cv::Point2d at = scene.board_pixel(f, 0, fr.point);
  cv::circle(image, at, 6, {0, 0, 255}, 1, cv::LINE_AA);
  // Centred on the reported point, because an extra throw has no true tip to go by.
  const cv::Rect box = cv::Rect(cv::Point(static_cast<int>(at.x) - 200, static_cast<int>(at.y) - 200), cv::Size(400, 400)) &
                       cv::Rect(0, 0, image.cols, image.rows);
  cv::imwrite((dir / (stem + ".png")).string(), image(box));
  cv::imwrite((dir / (stem + "_before.png")).string(), before(box));
  cv::imwrite((dir / (stem + "_whole.png")).string(), image);
  // The change against the frame before and the one ten frames back, four times as strong.
  for (int back : {1, 10}) {
    cv::Mat diff;
    cv::absdiff(scene.render(f, 0), scene.render(std::max(0, f - back), 0), diff);
    // The factor makes faint changes visible. The values are 8 bits and saturate, so a step of 64
    // or more appears at full strength.
    diff.convertTo(diff, -1, 4.0);
    cv::imwrite((dir / (stem + "_diff" + std::to_string(back) + ".png")).string(), diff);
  }
  std::ofstream(dir / (stem + ".json")) << fr.judged.dump(1) << "\n";
  // The frames around it, a line each, and the scene's events and hands.
  std::ofstream lines(dir / (stem + "_frames.txt"));
  for (const scene::Event& e : scene.truth().events)
    lines << "event " << e.frame << " " << scene::event_name(e.kind) << " dart " << e.dart << "\n";
  for (const scene::LightStep& l : scene.setup().effects.light_steps)
    lines << "light " << l.frame << " " << l.factor << "\n";
  for (const scene::CameraBump& b : scene.setup().effects.bumps)
    lines << "bump " << b.frame << " " << b.shift_px.x << "," << b.shift_px.y << " " << b.roll_deg << "\n";
  for (const scene::Takeout& to : scene.setup().takeouts) {
    lines << "takeout " << to.start_frame << " darts";
    for (int d : to.darts) lines << " " << d;
    lines << "\n";
  }
  // Forty frames before the throw and nineteen after it, cut off at the ends of the sequence.
  for (int g = std::max(0, f - 40); g < std::min<int>(static_cast<int>(frames.size()), f + 20); ++g) {
    const Frame& x = frames[static_cast<size_t>(g)];
    lines << g << " " << key_of(x) << " darts=" << x.darts;
    if (x.has_entry) lines << " " << x.label << " " << x.method;
    lines << "\n";
  }
}

// The dart's pose in a frame it is stuck in (see DartResult).
void describe_pose(const scene::Scene& scene, int frame, DartResult& r) {
  const scene::SceneCamera cam = scene.camera(frame, 0);
  r.tip_px = scene.image_tip(frame, 0, r.dart);
  // The direction is taken between the tip and a place 10 mm up the dart, and the lower bound
  // below guards against the two falling together.
  const cv::Point2d up = scene.image_axis_point(frame, 0, r.dart, 10.0) - r.tip_px;
  r.axis_px = up * (1.0 / std::max(cv::norm(up), 1e-9));
  const cv::Matx33d to_board = scene.homography(frame, 0).inv();
  // The lens is undone first, because the homography holds for the undistorted image.
  const auto on_board = [&](cv::Point2d px) {
    const cv::Point2d u = cam.undistort(px);
    const cv::Vec3d b = to_board * cv::Vec3d(u.x, u.y, 1.0);
    return cv::Point2d(b[0] / b[2], b[1] / b[2]);
  };
  // Steps 5 px along the axis in the image and maps both ends to the board. The result is the
  // direction in which a tip misplaced along the dart moves on the board.
  const cv::Point2d along = on_board(r.tip_px + 5.0 * r.axis_px) - on_board(r.tip_px);
  r.axis_board = along * (1.0 / std::max(cv::norm(along), 1e-9));
  // The mean of the image lengths of 1 mm along the board's x and y, since a slanted view shortens
  // the two differently.
  r.px_per_mm = 0.5 * (cv::norm(scene.board_pixel(frame, 0, r.tip_mm + cv::Point2d(1, 0)) - r.tip_px) +
                       cv::norm(scene.board_pixel(frame, 0, r.tip_mm + cv::Point2d(0, 1)) - r.tip_px));
  const cv::Vec3d ray = cv::Vec3d(r.tip_mm.x, r.tip_mm.y, 0.0) - cam.centre_mm();
  // Reads the true tip's pixel back through the fitted face alone. How far this lies from the true
  // tip is the error a player armed with that plane, but without a lens, would have even with the
  // tip found exactly.
  const cv::Vec3d f = fitted_board(scene, 0, 0.0).inv() * cv::Vec3d(r.tip_px.x, r.tip_px.y, 1.0);
  r.tip_through_face_mm = {f[0] / f[2], f[1] / f[2]};
  // The angle between the line of sight to the tip and the board's normal, 0 when looking straight
  // on. The limit keeps rounding from lifting the cosine above 1, for which acos has no value.
  r.view_deg = std::acos(std::min(1.0, ray[2] / cv::norm(ray))) * 180.0 / CV_PI;
  const scene::SceneSetup& setup = scene.setup();
  r.light = setup.light.kind == scene::LightKind::ring      ? "ring"
            : setup.light.kind == scene::LightKind::ceiling ? "ceiling"
                                                              : "daylight";
  r.tilt_deg = setup.darts[static_cast<size_t>(r.dart)].tilt_deg;
}

// Scores one finished sequence in three passes. Throws are first assigned to darts in frame order,
// which matters because a dart once reported is no longer open to a later throw. Then each dart
// gets its first vote and, if it is not right, its replies. Last come the take-outs. The results
// are appended, so one run can hold many sequences.
void score_sequence(const scene::Scene& scene, const std::vector<Frame>& frames, Run& run) {
  const scene::SceneSetup& setup = scene.setup();
  const scene::Truth truth = scene.truth();
  run.frames += scene.frame_count();

  // Frames at which something happens: landings, falls, pulls and hands.
  std::vector<int> marks;
  for (const scene::Event& e : truth.events) marks.push_back(e.frame);
  for (const scene::Takeout& to : setup.takeouts) marks.push_back(to.start_frame);
  std::sort(marks.begin(), marks.end());
  // The first mark strictly after the frame, or the end of the scene. With marks at 20 and 45 a
  // dart landing at 20 is followed up to frame 44, so the replies to the next event are not put
  // down to it.
  auto next_mark = [&](int frame) {
    for (int m : marks)
      if (m > frame) return m;
    return scene.frame_count();
  };

  // The run may already hold darts of earlier sequences. A dart's number is used as the offset
  // from here, so the truth has to list the darts in the order of their numbers, starting at 0.
  const size_t base = run.darts.size();
  for (const scene::DartTruth& d : truth.darts) {
    DartResult r;
    r.sequence = setup.name;
    r.dart = d.dart;
    // Counts as a bounce-out when the dart is off the board no later than it landed. One that
    // falls out later was stuck for a while and is scored as a normal dart.
    r.bounce = d.bounce_frame >= 0 && d.bounce_frame <= d.land_frame;
    r.land_frame = d.land_frame;
    r.tip_mm = d.tip_mm;
    r.true_label = d.field.label;
    r.wire_mm = scene::wire_distance_mm(d.tip_mm, setup.board.ring_radii_mm);
    // A few frames on, when the impact's shake has died away.
    describe_pose(scene, std::min(d.land_frame + 8, scene.frame_count() - 1), r);
    run.darts.push_back(r);
  }
  auto dart_of = [&](int i) -> DartResult& { return run.darts[base + static_cast<size_t>(i)]; };

  // The entry is made even if no throw follows, so that the summary counts the sequence among the
  // empty ones.
  if (truth.darts.empty()) run.empty_throws[setup.name] = 0;
  for (int f = 1; f < scene.frame_count(); ++f) {
    const Frame& fr = frames[static_cast<size_t>(f)];
    if (fr.status != "DART_CANDIDATE") continue;
    if (truth.darts.empty()) {
      ++run.empty_throws[setup.name];
      continue;
    }
    // The nearest landed dart not reported yet; failing that, the newest one unless an
    // already reported dart explains the point.
    int best = -1, newest = -1, nearest_any = -1;
    double best_mm = std::numeric_limits<double>::infinity(), any_mm = best_mm;
    for (const scene::DartTruth& d : truth.darts) {
      // Leaves out darts that have not landed and those already pulled. A dart still counts in the
      // very frame in which it is pulled.
      if (d.land_frame > f || (d.pull_frame >= 0 && d.pull_frame < f)) continue;
      const double mm = cv::norm(d.tip_mm - fr.point);
      // Darts already reported take part here, because a second throw close to one of them has to
      // be recognised as a repeat.
      if (mm < any_mm) any_mm = mm, nearest_any = d.dart;
      if (dart_of(d.dart).reports > 0) continue;
      if (mm < best_mm) best_mm = mm, best = d.dart;
      if (newest < 0 || d.land_frame > truth.darts[static_cast<size_t>(newest)].land_frame) newest = d.dart;
    }
    // Within 40 mm the nearest unreported dart is taken to be the one meant, even if its field is
    // wrong.
    int pick = best >= 0 && best_mm <= 40.0 ? best : -1;
    // Beyond that the newest unreported dart gets the throw and shows up as reported far off,
    // rather than as one dart missed and one extra throw. The exception is a point within 10 mm of
    // a dart already reported: a throw 4 mm from such a dart, with the open one 100 mm away, is an
    // extra.
    if (pick < 0 && newest >= 0 && !(nearest_any >= 0 && dart_of(nearest_any).reports > 0 && any_mm <= 10.0))
      pick = newest;
    if (pick < 0) {
      run.extras.push_back({setup.name, f, fr.label, fr.point, nearest_any, nearest_any >= 0 ? any_mm : -1.0});
      if (dump_dir() != nullptr) dump_extra(scene, frames, run.name, setup.name, f);
      // A dart reaches this line just when it was reported before, so its count becomes 2 or more.
      // It then fails the test for a right dart below and is listed as reported more than once.
      if (nearest_any >= 0) ++dart_of(nearest_any).reports;
      continue;
    }
    DartResult& r = dart_of(pick);
    ++r.reports;
    r.report_frame = f;
    r.reported = fr.label;
    r.reported_mm = fr.point;
    r.error_mm = cv::norm(fr.point - r.tip_mm);
    r.reported_px = scene.board_pixel(f, 0, fr.point);
    r.method = fr.method;
    r.refine = fr.refine;
    r.nominal = fr.nominal;
    // Skipped for a bounce-out, which is no longer in the board for the point to be compared with.
    if (!r.bounce) r.where = where_on_dart(scene, f, pick, fr.point);
  }
  for (size_t i = base; i < run.darts.size(); ++i) {
    DartResult& r = run.darts[i];
    // Takes the first resolved vote between the landing and the next event. The loop ends as soon
    // as one is found, so later votes do not replace it.
    for (int f = r.land_frame; f < next_mark(r.land_frame) && r.voted.empty(); ++f) {
      const Frame& fr = frames[static_cast<size_t>(f)];
      r.voted = fr.voted;
      r.voted_error_mm = fr.voted.empty() ? -1.0 : cv::norm(fr.voted_point - r.tip_mm);
    }
    // One report and the true field make a dart right. Others go on to have their replies
    // collected, which summary() relies on for the missed ones.
    if (r.reports == 1 && r.reported == r.true_label) {
      // ARWK_ACCURACY_DUMP_ALL=1: the right darts too, for a look at a rule over all of them.
      const char* all = std::getenv("ARWK_ACCURACY_DUMP_ALL");
      if (dump_dir() != nullptr && all != nullptr && *all == '1' && !r.bounce)
        dump_case(scene, frames, r, next_mark(r.land_frame), run.name + "_right");
      continue;
    }
    std::vector<std::string> keys;
    for (int f = r.land_frame; f < next_mark(r.land_frame); ++f) keys.push_back(key_of(frames[static_cast<size_t>(f)]));
    r.replies = compress(keys);
    if (dump_dir() != nullptr) dump_case(scene, frames, r, next_mark(r.land_frame), run.name);
  }

  for (const scene::Takeout& to : setup.takeouts) {
    TakeoutResult r;
    r.sequence = setup.name;
    r.start_frame = to.start_frame;
    // The engine's count in the last frame before the hand. It is 0 when the engine had found no
    // dart, and then it had nothing to report as taken out.
    r.engine_darts = to.start_frame > 0 ? frames[static_cast<size_t>(to.start_frame - 1)].darts : 0;
    int end = scene.frame_count();
    // The search for a report ends at the first landing after the hand came in, so that what
    // follows a new dart is not credited to this take-out.
    for (const scene::DartTruth& d : truth.darts)
      if (d.land_frame > to.start_frame) end = std::min(end, d.land_frame);
    for (int f = to.start_frame; f < end && !r.reported; ++f) {
      const Frame& fr = frames[static_cast<size_t>(f)];
      // Either answer will do: the board cleared as a whole or a dart noticed as gone.
      if (fr.status == "EMPTY_RESET" || fr.status == "DART_REMOVED") {
        r.reported = true;
        r.how = key_of(fr) + " @" + std::to_string(f);
      }
    }
    run.takeouts.push_back(r);
  }
}

}  // namespace

// Spreads a scene's landings and take-outs out in time. With a lead of 10, a dart gap of 30 and 50
// quiet frames after a hand, darts at 8 and 28, a hand at 60 and a dart at 90 move to 18, 48, 80
// and 160. Gaps between darts are widened to the minimum but not shortened, and the quiet frames
// are added on top of the gap that follows a hand.
scene::SceneSetup paced(scene::SceneSetup s, int lead, int dart_gap, int quiet_after_hand) {
  struct Mark {
    int old_frame;
    // Points into the scene's own vectors, which must therefore not change size until the marks
    // are done with.
    int* frame;
    bool hand;
  };
  std::vector<Mark> marks;
  for (scene::Dart& d : s.darts) marks.push_back({d.land_frame, &d.land_frame, false});
  for (scene::Takeout& t : s.takeouts) marks.push_back({t.start_frame, &t.start_frame, true});
  // The order of equal frames is kept, so darts stay ahead of a hand in the same frame.
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.old_frame < b.old_frame; });
  // The time a dart stays in before it drops is noted now, because its landing frame is
  // overwritten below and the drop is then set again from this length.
  std::vector<int> stuck_for(s.darts.size(), -1);
  for (size_t i = 0; i < s.darts.size(); ++i)
    if (s.darts[i].bounce_frame >= 0) stuck_for[i] = s.darts[i].bounce_frame - s.darts[i].land_frame;
  std::vector<std::pair<int, int>> moved;  // (old, new) frame of each mark
  int old_last = 0, new_last = lead;
  bool hand_last = false;
  for (size_t i = 0; i < marks.size(); ++i) {
    // A gap of 0 means the same frame as the mark before; such marks stay together on one new
    // frame.
    const int gap = marks[i].old_frame - old_last;
    if (i == 0)
      new_last = lead + marks[i].old_frame;
    else if (gap > 0)
      new_last += hand_last ? gap + quiet_after_hand : std::max(gap, dart_gap);
    // Cleared when time moves on and then set by any hand in the frame, so a dart sharing its
    // frame with a hand does not cancel the quiet time.
    if (i == 0 || gap > 0) hand_last = false;
    hand_last |= marks[i].hand;
    old_last = marks[i].old_frame;
    *marks[i].frame = new_last;
    moved.emplace_back(old_last, new_last);
  }
  for (size_t i = 0; i < s.darts.size(); ++i)
    if (stuck_for[i] >= 0) s.darts[i].bounce_frame = s.darts[i].land_frame + stuck_for[i];
  // Frame-based effects move with the last mark at or before them.
  const auto remap = [&](int frame) {
    // Before the first mark the shift is the lead, which is also how far the first mark moves. In
    // the example above a light step at 30 follows the dart that went from 28 to 48 and lands on
    // 50.
    int shift = lead;
    for (const auto& [from, to] : moved)
      if (from <= frame) shift = to - from;
    return frame + shift;
  };
  for (scene::LightStep& l : s.effects.light_steps) l.frame = remap(l.frame);
  for (scene::CameraBump& b : s.effects.bumps) b.frame = remap(b.frame);
  // The stretch after the last mark keeps its length, with the quiet frames added if that mark was
  // a hand.
  s.frame_count = new_last + (s.frame_count - old_last) + (hand_last ? quiet_after_hand : 0);
  return s;
}

Run run_set(const std::vector<scene::SceneSetup>& set) {
  Run run;
  for (const scene::SceneSetup& s : set) run_sequence(s, run);
  return run;
}

// Bounce-outs are left out here and in the percentage, since a dart that did not stay in should
// give no throw; summary() counts theirs separately.
int Run::counted() const {
  return static_cast<int>(std::count_if(darts.begin(), darts.end(), [](const DartResult& d) { return !d.bounce; }));
}

int Run::right() const {
  return static_cast<int>(
      std::count_if(darts.begin(), darts.end(), [](const DartResult& d) { return !d.bounce && d.right(); }));
}

// Gives 0 rather than dividing by zero when no dart counted.
double Run::right_fraction() const { return counted() > 0 ? static_cast<double>(right()) / counted() : 0.0; }

json Run::summary() const {
  // Measures the vote by itself, before the later checks may have moved the point or turned the
  // dart down.
  int voted_right = 0;
  for (const DartResult& d : darts) voted_right += !d.bounce && d.voted == d.true_label;
  int missed = 0, twice = 0, bounce_throws = 0, takeouts_due = 0, takeouts_seen = 0;
  std::map<std::string, int> wrong_near, wrong_far, missed_by;
  for (const DartResult& d : darts) {
    if (d.bounce) {
      // For a bounce-out any report is a mistake, so just their number is added up.
      bounce_throws += d.reports;
      continue;
    }
    if (d.reports == 0) {
      ++missed;
      // Groups a missed dart by the first thing the engine answered after its landing: "A x3, B"
      // is cut to "A x3" at the comma and then to "A".
      const std::string first = d.replies.substr(0, d.replies.find(','));
      ++missed_by[first.substr(0, first.find(" x"))];
    }
    if (d.reports > 1) ++twice;
    // A field mistaken close to a wire is a matter of a few millimetres, one away from it is a
    // different kind of error, so the two are listed apart.
    if (d.reports >= 1 && d.reported != d.true_label)
      ++(d.near_wire() ? wrong_near : wrong_far)[d.true_label + " -> " + d.reported];
  }
  int colour_to_right = 0, colour_to_wrong = 0;
  for (const DartResult& d : darts) {
    // Just darts reported once and with a field changed by the colour. If the new field is the
    // true one the colour helped, if the old one was it harmed, and a dart wrong both ways counts
    // for neither.
    if (d.bounce || d.nominal.empty() || d.reports != 1) continue;
    colour_to_right += d.reported == d.true_label;
    colour_to_wrong += d.nominal == d.true_label;
  }
  std::map<std::string, int> wrong_where;
  // The text is cut before the bracket, so that "barrel (31 mm up)" and "barrel (40 mm up)" fall
  // into one group.
  for (const DartResult& d : darts)
    if (!d.bounce && d.reports >= 1 && d.reported != d.true_label) ++wrong_where[d.where.substr(0, d.where.find(" ("))];
  for (const TakeoutResult& t : takeouts) {
    // With no dart known to the engine no report could be expected, so such a take-out is not
    // counted as due.
    if (t.engine_darts == 0) continue;
    ++takeouts_due;
    takeouts_seen += t.reported;
  }
  int empty = 0;
  for (const auto& [name, n] : empty_throws) empty += n;
  // A copy is sorted, which leaves the run's times in their order of arrival.
  std::vector<double> ms = new_dart_ms;
  std::sort(ms.begin(), ms.end());
  // The value at the position q * (n - 1), cut to a whole number and not interpolated: with 101
  // times the 99th percentile is the one at index 99. Without any times it is 0.
  const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * (ms.size() - 1))]; };
  return {{"changed_frames_ms_p50", at(0.5)},
          {"changed_frames_ms_p99", at(0.99)},
          {"calibrations_refused", calibrations_refused},
          {"own_board_error_px", calibration_px},
          {"darts", counted()},
          {"right", right()},
          {"right_percent", 100.0 * right_fraction()},
          {"missed", missed},
          {"first_vote_true_field", voted_right},
          {"reported_more_than_once", twice},
          {"extra_throws", extras.size()},
          {"bounce_outs", static_cast<int>(darts.size()) - counted()},
          {"bounce_throws", bounce_throws},
          {"empty_sequences", empty_throws.size()},
          {"empty_throws", empty},
          {"takeouts", takeouts.size()},
          {"takeouts_with_engine_darts", takeouts_due},
          {"takeouts_reported", takeouts_seen},
          {"wrong_near_wire", wrong_near},
          {"wrong_away_from_wire", wrong_far},
          {"missed_by_first_reply", missed_by},
          {"wrong_by_where", wrong_where},
          {"bed_colour_made_right", colour_to_right},
          {"bed_colour_made_wrong", colour_to_wrong},
          {"frames", frames},
          {"render_s", render_s},
          {"engine_s", engine_s},
          {"engine_ms_per_frame", frames > 0 ? 1000.0 * engine_s / frames : 0.0}};
}

json Run::to_json() const {
  // One record per dart, bounce-outs included. The reported positions are null for a dart without
  // a report, so that they cannot be mistaken for the board centre or the image corner.
  json ds = json::array();
  for (const DartResult& d : darts)
    ds.push_back({{"sequence", d.sequence},
                  {"dart", d.dart},
                  {"bounce", d.bounce},
                  {"land_frame", d.land_frame},
                  {"tip_mm", {d.tip_mm.x, d.tip_mm.y}},
                  {"true", d.true_label},
                  {"wire_mm", d.wire_mm},
                  {"reports", d.reports},
                  {"reported", d.reported},
                  {"report_frame", d.report_frame},
                  {"reported_mm", d.reports > 0 ? json::array({d.reported_mm.x, d.reported_mm.y}) : json(nullptr)},
                  {"error_mm", d.error_mm},
                  {"method", d.method},
                  {"nominal", d.nominal},
                  {"where", d.where},
                  {"voted", d.voted},
                  {"voted_error_mm", d.voted_error_mm},
                  {"replies", d.replies},
                  {"tip_px", {d.tip_px.x, d.tip_px.y}},
                  {"axis_px", {d.axis_px.x, d.axis_px.y}},
                  {"axis_board", {d.axis_board.x, d.axis_board.y}},
                  {"reported_px", d.reports > 0 ? json::array({d.reported_px.x, d.reported_px.y}) : json(nullptr)},
                  {"px_per_mm", d.px_per_mm},
                  {"refine", d.refine},
                  {"tip_through_face_mm", {d.tip_through_face_mm.x, d.tip_through_face_mm.y}},
                  {"view_deg", d.view_deg},
                  {"light", d.light},
                  {"tilt_deg", d.tilt_deg}});
  json ts = json::array();
  for (const TakeoutResult& t : takeouts)
    ts.push_back({{"sequence", t.sequence}, {"start_frame", t.start_frame}, {"engine_darts", t.engine_darts},
                  {"reported", t.reported}, {"how", t.how}});
  json es = json::array();
  for (const ExtraThrow& e : extras)
    es.push_back({{"sequence", e.sequence}, {"frame", e.frame}, {"label", e.label},
                  {"point_mm", {e.point_mm.x, e.point_mm.y}}, {"nearest_dart", e.nearest_dart},
                  {"nearest_mm", e.nearest_mm}});
  return {{"summary", summary()}, {"darts", ds}, {"takeouts", ts}, {"extra_throws", es},
          {"empty_throws", empty_throws}, {"statuses", statuses}};
}

std::string Run::markdown() const {
  // The summary comes first as a JSON block, then a table row for each dart, the take-outs, the
  // extra throws if there were some, and the count of each reply.
  std::ostringstream o;
  char line[512];
  o << "# One-camera accuracy run\n\n```json\n" << summary().dump(2) << "\n```\n\n";
  o << "| sequence | dart | true | reported | wire mm | error mm | reports | method | where | voted | voted error mm | "
       "replies when not right |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const DartResult& d : darts) {
    std::snprintf(line, sizeof line, "| %s | %d%s | %s | %s | %.1f | %.1f | %d | %s | %s | %s | %.1f | %s |\n",
                  d.sequence.c_str(), d.dart, d.bounce ? " (bounce)" : "", d.true_label.c_str(),
                  d.reported.empty() ? "-" : d.reported.c_str(), d.wire_mm, d.error_mm, d.reports, d.method.c_str(),
                  d.where.c_str(), d.voted.empty() ? "-" : d.voted.c_str(), d.voted_error_mm, d.replies.c_str());
    o << line;
  }
  o << "\n| take-out | frame | engine darts | reported |\n|---|---|---|---|\n";
  for (const TakeoutResult& t : takeouts)
    o << "| " << t.sequence << " | " << t.start_frame << " | " << t.engine_darts << " | "
      << (t.reported ? t.how : "no") << " |\n";
  if (!extras.empty()) {
    o << "\n| extra throw | frame | label | nearest dart | mm |\n|---|---|---|---|---|\n";
    for (const ExtraThrow& e : extras)
      o << "| " << e.sequence << " | " << e.frame << " | " << e.label << " | " << e.nearest_dart << " | "
        << e.nearest_mm << " |\n";
  }
  o << "\n## Replies over all frames\n\n";
  for (const auto& [k, n] : statuses) o << "- " << k << ": " << n << "\n";
  return o.str();
}

// Cuts the darts first to last, both included, out of the named sequence and lets them land on an
// empty board at frames 8, 28, 48 and so on. This shows whether a result depends on what went
// before in the full sequence.
scene::SceneSetup darts_alone(const scene::SetOptions& options, const std::string& name, size_t first, size_t last,
                              int tail) {
  scene::SceneSetup s;
  for (scene::SceneSetup& one : scene::make_sequence_set(options))
    if (one.name == name) s = std::move(one);
  // Also the way out for a name that is not in the set: the scene then has no darts, and an empty
  // one is returned.
  if (s.darts.size() <= last) return {};
  s.darts = std::vector<scene::Dart>(s.darts.begin() + static_cast<long>(first), s.darts.begin() + static_cast<long>(last) + 1);
  for (size_t i = 0; i < s.darts.size(); ++i) s.darts[i].land_frame = 8 + 20 * static_cast<int>(i);
  // Hands, light steps and bumps are tied to the old frame numbers and would strike at the wrong
  // moments.
  s.takeouts.clear();
  s.effects.light_steps.clear();
  s.effects.bumps.clear();
  s.frame_count = s.darts.back().land_frame + tail;
  return s;
}

// Returns a line for each player whose last dart was not scored right, and nothing when all of
// them had it. The earlier darts are there to set the board up, and mistakes in them are not
// listed.
std::vector<std::string> last_dart_off_field(const scene::SceneSetup& setup, const std::vector<Player>& players) {
  std::vector<std::string> off;
  const std::vector<Run> runs = run_set({setup}, players);
  for (size_t p = 0; p < runs.size(); ++p) {
    const Run& run = runs[p];
    // With a different number of darts the last one in the run may not be the last of the scene,
    // so the mismatch itself is reported.
    if (run.darts.size() != setup.darts.size()) {
      off.push_back(players[p].name() + ": " + std::to_string(run.darts.size()) + " darts in the run, " +
                    std::to_string(setup.darts.size()) + " in the scene");
    } else if (!run.darts.empty() && !run.darts.back().right()) {
      const DartResult& d = run.darts.back();
      off.push_back(players[p].name() + ": " + d.true_label + " reported " + d.reported + " (" + d.where + ") " +
                    d.replies);
    }
  }
  return off;
}

}  // namespace arwk::accuracy
