// Thrown rounds as MJPG videos, played at their recorded rate through the session's
// capture thread, motion gate and the real one-camera engine, the replies matched to the
// scene's truth.
#include <cstdio>
#include <future>
#include <limits>
#include <map>
#include <optional>

#include "capture_fixture.h"
#include "engine/json_points.h"
#include "slow_build.h"

namespace {

using namespace capture_test;
namespace as = arwk::scene;

// Empty board while the test calibrates and arms; three seconds leave room on a loaded machine.
constexpr int kLeadFrames = 90;
constexpr int kDartGap = 20;      // a player's pace between two darts
constexpr int kQuietAfterHand = 15;
constexpr double kMatchMm = 40.0;
constexpr double kRepeatMm = 10.0;

// The setup re-timed for a player in front of the camera: an empty lead, darts at least
// kDartGap frames apart, and quiet frames after every take-out.
as::SceneSetup paced(as::SceneSetup s) {
  struct Mark {
    int old_frame;
    int* frame;
    bool hand;
  };
  std::vector<Mark> marks;
  for (as::Dart& d : s.darts) marks.push_back({d.land_frame, &d.land_frame, false});
  for (as::Takeout& t : s.takeouts) marks.push_back({t.start_frame, &t.start_frame, true});
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.old_frame < b.old_frame; });
  std::vector<int> stuck_for(s.darts.size(), -1);
  for (std::size_t i = 0; i < s.darts.size(); ++i)
    if (s.darts[i].bounce_frame >= 0) stuck_for[i] = s.darts[i].bounce_frame - s.darts[i].land_frame;
  int old_last = 0, new_last = kLeadFrames;
  bool hand_last = false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const int gap = marks[i].old_frame - old_last;
    if (i == 0)
      new_last = kLeadFrames + marks[i].old_frame;
    else if (gap > 0)
      new_last += hand_last ? gap + kQuietAfterHand : std::max(gap, kDartGap);
    if (i == 0 || gap > 0) hand_last = false;
    hand_last |= marks[i].hand;
    old_last = marks[i].old_frame;
    *marks[i].frame = new_last;
  }
  for (std::size_t i = 0; i < s.darts.size(); ++i)
    if (stuck_for[i] >= 0) s.darts[i].bounce_frame = s.darts[i].land_frame + stuck_for[i];
  s.frame_count = new_last + (s.frame_count - old_last) + (hand_last ? kQuietAfterHand : 0);
  return s;
}

struct Throw {
  std::uint64_t frame = 0;
  std::string label;
  cv::Point2d point;
};

struct Played {
  std::vector<Throw> throws;
  std::vector<std::pair<std::uint64_t, std::string>> removals;  // "EMPTY_RESET" / "DART_REMOVED"
  std::map<std::string, int> statuses;
  std::vector<json> errors;
  int steps = 0;
  int hand_snapshots = 0;
  std::uint64_t armed_frame = 0;
  bool calibrated = false;       // "calibrate_up" accepted the board
  double calibration_px = -1.0;  // its homography against the true one, largest on the board
  std::string calibration_error;
  double play_s = 0.0;
};

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

// Opens the scene's video in a fresh session on the real engine, calibrates, arms, and
// collects the replies until the last frame.
void play(const as::Scene& scene, const fs::path& video, Played& out) {
  arwk::Session session;
  const auto take = [&] { return next_event(session, std::chrono::seconds(30)); };
  const auto command = [&](const json& c) { arwk::queue_command(session, c); };
  const int last = scene.frame_count() - 1;
  // At the recorded rate, as a camera delivers.
  const json opened = arwk::handle_camera_request(
      session, {{"op", "open"}, {"file", video.string()}, {"fps", scene.setup().fps}, {"loop", false}});
  ASSERT_EQ(opened["ok"], true) << opened;
  const auto play_start = std::chrono::steady_clock::now();
  json event = calibrate_up_after_first_step(session, std::chrono::seconds(30));
  ASSERT_EQ(event["type"], "calibrate_up") << event;
  // The board found by the engine when it accepts it; else the scene's true homography.
  json h = arwk::matrix3_to_json(arwk::from_matx(scene.homography(0, 0)));
  out.calibrated = event["result"].value("accepted", false);
  if (out.calibrated) {
    const cv::Matx33d found = arwk::to_matx(arwk::matrix3_from_json(event["result"]["board_to_image"]));
    out.calibration_px = 0.0;
    for (double r : {0.0, 100.0, 170.0})
      for (double a = 0.0; a < 360.0; a += 45.0) {
        const cv::Point2d p = as::board_point(r, a);
        out.calibration_px = std::max(out.calibration_px, cv::norm(apply(found, p) - apply(scene.homography(0, 0), p)));
      }
    h = event["result"]["board_to_image"];
  } else {
    out.calibration_error = event["result"].value("error", "");
  }
  command({{"cmd", "arm"}, {"h", h}});
  do {
    event = take();
    if (event["type"] == "step") out.armed_frame = event["frame"].get<std::uint64_t>();
  } while (event["type"] == "step" || event["type"] == "camera");
  ASSERT_EQ(event["type"], "arm") << event;
  ASSERT_EQ(event["result"]["status"], "READY") << event;

  std::uint64_t frame = 0;
  while (frame < static_cast<std::uint64_t>(last)) {
    event = take();
    ASSERT_NE(event["type"], "<timeout>") << frame;
    if (event["type"] == "error") out.errors.push_back(event);
    if (event["type"] == "camera" && event["state"] != "open") break;  // past the end of the file
    if (event["type"] != "step") continue;
    ++out.steps;
    frame = event["frame"].get<std::uint64_t>();
    const json& snapshot = event["step"]["snapshot"];
    if (snapshot.is_object() && snapshot.value("hand_seen", false)) ++out.hand_snapshots;
    const json& result = event["step"]["result"];
    if (!result.is_object()) continue;
    if (result.contains("error")) out.errors.push_back(event);
    const std::string status = result.value("status", "");
    ++out.statuses[status];
    if (status == "EMPTY_RESET" || status == "DART_REMOVED") out.removals.emplace_back(frame, status);
    if (status == "DART_CANDIDATE" && result.contains("entry")) {
      const json& e = result["entry"];
      out.throws.push_back({frame, e["field"].value("label", ""),
                            {e["board_xy_nominal_mm"][0].get<double>(), e["board_xy_nominal_mm"][1].get<double>()}});
    }
  }
  out.play_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - play_start).count();
}

struct Tally {
  int darts = 0, stuck = 0, reported = 0, right = 0, bounces = 0, bounce_throws = 0, repeats = 0, extras = 0,
      early = 0, takeouts = 0, takeouts_seen = 0, steps = 0, frames = 0, hand_snapshots = 0;
  double calibration_px = 0.0;
  std::vector<std::string> lines;
};

// Each throw goes to the nearest dart on the board not reported yet (within kMatchMm); a
// throw beside a dart already reported is a repeat, any other an extra.
void score(const as::Scene& scene, const Played& p, Tally& t) {
  const as::Truth truth = scene.truth();
  std::vector<int> reports(truth.darts.size(), 0);
  std::vector<std::string> labels(truth.darts.size());
  int first_land = scene.frame_count();
  for (const as::DartTruth& d : truth.darts) first_land = std::min(first_land, d.land_frame);
  for (const Throw& th : p.throws) {
    const int f = static_cast<int>(th.frame);
    if (f < first_land) ++t.early;
    int best = -1, nearest = -1;
    double best_mm = std::numeric_limits<double>::infinity(), nearest_mm = best_mm;
    for (const as::DartTruth& d : truth.darts) {
      if (d.land_frame > f || (d.pull_frame >= 0 && d.pull_frame < f)) continue;
      const double mm = cv::norm(d.tip_mm - th.point);
      if (mm < nearest_mm) nearest_mm = mm, nearest = d.dart;
      if (reports[static_cast<std::size_t>(d.dart)] == 0 && mm < best_mm) best_mm = mm, best = d.dart;
    }
    char line[160];
    if (best >= 0 && best_mm <= kMatchMm) {
      ++reports[static_cast<std::size_t>(best)];
      labels[static_cast<std::size_t>(best)] = th.label;
      std::snprintf(line, sizeof line, "%s frame %d: dart %d %s as %s (%.1f mm)", scene.setup().name.c_str(), f, best,
                    truth.darts[static_cast<std::size_t>(best)].field.label.c_str(), th.label.c_str(), best_mm);
    } else if (nearest >= 0 && reports[static_cast<std::size_t>(nearest)] > 0 && nearest_mm <= kRepeatMm) {
      ++t.repeats;
      std::snprintf(line, sizeof line, "%s frame %d: dart %d again as %s", scene.setup().name.c_str(), f, nearest,
                    th.label.c_str());
    } else {
      ++t.extras;
      std::snprintf(line, sizeof line, "%s frame %d: extra %s at (%.0f, %.0f)", scene.setup().name.c_str(), f,
                    th.label.c_str(), th.point.x, th.point.y);
    }
    t.lines.push_back(line);
  }
  for (const as::DartTruth& d : truth.darts) {
    ++t.darts;
    const int n = reports[static_cast<std::size_t>(d.dart)];
    if (d.bounce_frame >= 0) {
      ++t.bounces;
      t.bounce_throws += n;
      char line[160];
      std::snprintf(line, sizeof line, "%s: dart %d stuck for %d frames, falls: %d throws", scene.setup().name.c_str(),
                    d.dart, d.bounce_frame - d.land_frame, n);
      t.lines.push_back(line);
      continue;
    }
    ++t.stuck;
    t.reported += n > 0;
    t.right += n == 1 && labels[static_cast<std::size_t>(d.dart)] == d.field.label;
  }
  for (const as::Takeout& to : scene.setup().takeouts) {
    ++t.takeouts;
    int end = scene.frame_count();
    for (const as::DartTruth& d : truth.darts)
      if (d.land_frame > to.start_frame) end = std::min(end, d.land_frame);
    bool seen = false;
    for (const auto& [frame, status] : p.removals)
      seen |= static_cast<int>(frame) >= to.start_frame && static_cast<int>(frame) < end;
    t.takeouts_seen += seen;
  }
  t.steps += p.steps;
  t.frames += scene.frame_count();
  t.hand_snapshots += p.hand_snapshots;
  t.calibration_px = std::max(t.calibration_px, p.calibration_px);
}

TEST(SessionDarts, ThrownRoundsThroughTheSession) {
  const auto start = std::chrono::steady_clock::now();
  // A slower build (sanitizers) plays the videos slower by its factor on a session clock slowed
  // alike: the engine keeps the recorded frame times and gets a plain build's time per frame.
  std::optional<TestClock> slowed;
  if (const double slow = arwk::slow_build::factor(); slow > 1.0) slowed.emplace(1.0 / slow);
  // A round pulled by the hand; two rounds of the set; a dart that falls at once; a dart
  // that sticks for five frames and then falls.
  std::vector<as::SceneSetup> setups{paced(as::make_sequence("darts"))};
  as::SetOptions set;
  set.mix = as::Mix::classic;
  set.throw_sequences = 1;
  set.bounce_sequences = 1;
  set.empty_sequences = 0;
  for (as::SceneSetup& s : as::make_sequence_set(set)) setups.push_back(paced(std::move(s)));
  setups.push_back(paced(as::make_sequence("bounce")));

  // Each video is written while the one before it plays.
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<as::Scene>> scenes;
  for (const as::SceneSetup& setup : setups) {
    dirs.push_back(std::make_unique<TempDir>("darts_" + setup.name));
    scenes.push_back(std::make_unique<as::Scene>(setup));
  }
  const auto write = [&](std::size_t i) {
    return std::async(std::launch::async, [&, i] {
      const auto t = std::chrono::steady_clock::now();
      as::write_sequence(*scenes[i], dirs[i]->path.string(), as::OutputFormat::avi);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    });
  };
  Tally tally;
  double render_s = 0.0;
  std::future<double> written = write(0);
  for (std::size_t i = 0; i < setups.size(); ++i) {
    const as::SceneSetup& setup = setups[i];
    render_s += written.get();
    if (i + 1 < setups.size()) written = write(i + 1);
    Played played;
    play(*scenes[i], dirs[i]->path / (setup.name + ".avi"), played);
    if (HasFatalFailure()) {
      if (written.valid()) written.wait();
      return;
    }
    EXPECT_EQ(played.errors, std::vector<json>{}) << setup.name;
    EXPECT_LT(played.armed_frame + 10, static_cast<std::uint64_t>(kLeadFrames)) << setup.name << ": armed too late";
    std::printf("%s: %d frames, %d steps, armed at frame %llu, calibration %s %.1f px %s, %s\n", setup.name.c_str(),
                scenes[i]->frame_count(), played.steps, static_cast<unsigned long long>(played.armed_frame),
                played.calibrated ? "found" : "refused", played.calibration_px,
                played.calibration_error.substr(0, 60).c_str(), json(played.statuses).dump().c_str());
    for (const auto& [frame, status] : played.removals)
      std::printf("  %s frame %llu: %s\n", setup.name.c_str(), static_cast<unsigned long long>(frame), status.c_str());
    score(*scenes[i], played, tally);
  }
  for (const std::string& line : tally.lines) std::printf("  %s\n", line.c_str());
  const double run_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "darts %d (stuck %d, bounce-outs %d): reported %d, true field %d, repeats %d, extras %d, bounce throws %d, "
      "take-outs %d/%d, steps %d of %d frames, hand snapshots %d, render %.1f s, run %.1f s\n",
      tally.darts, tally.stuck, tally.bounces, tally.reported, tally.right, tally.repeats, tally.extras,
      tally.bounce_throws, tally.takeouts_seen, tally.takeouts, tally.steps, tally.frames, tally.hand_snapshots,
      render_s, run_s);
  RecordProperty("darts", tally.stuck);
  RecordProperty("reported", tally.reported);
  RecordProperty("true_field", tally.right);
  RecordProperty("bounce_throws", tally.bounce_throws);
  RecordProperty("extras", tally.extras);
  RecordProperty("steps", tally.steps);
  RecordProperty("frames", tally.frames);
  RecordProperty("run_s", std::to_string(run_s));

  EXPECT_EQ(tally.early, 0);
  EXPECT_EQ(tally.repeats, 0);
  EXPECT_EQ(tally.takeouts_seen, tally.takeouts);
  // What the engine holds on these darts, with margin (10 of 11 seen).
  EXPECT_GE(tally.reported, tally.stuck - 2);
  EXPECT_GE(2 * tally.right, tally.stuck);
}

}  // namespace
