// When the one-camera engine reports a dart: cases of the real mix where no line is drawn or
// the change lies mostly off the board, on rendered 1280 × 720 scenes, through the session
// step and frame by frame.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tests/mono_accuracy.h"
#include "scene/scene.h"

namespace arwk {
namespace {

// Darts `first` to `last` of a real-mix sequence of the 40-sequence set alone on its empty
// board, 20 frames apart and judged up to 20 frames after the last; no take-out, light step
// or bump.
scene::SceneSetup real_mix_darts(const std::string& name, size_t first, size_t last, std::uint64_t seed = 1) {
  scene::SetOptions options;
  options.mix = scene::Mix::real;
  options.throw_sequences = 30;
  options.seed = seed;
  return accuracy::darts_alone(options, name, first, last, 20);
}

// Darts whose eyes agree on the point at the tip but whose change gives no line (a point
// consensus): through the session, which asks for 12 mm of shaft, the dart's own changed
// pieces give the shaft, and the dart counts on its field.
TEST(MonoDecisionCases, APointConsensusWithoutALineTakesItsShaftFromTheChange) {
  const struct {
    const char* sequence;
    size_t first, last;
  } cases[] = {{"throws_27", 0, 0}, {"throws_25", 0, 1}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = real_mix_darts(c.sequence, c.first, c.last);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(s, {{accuracy::Feed::session_step, accuracy::Board::truth}}))
      ADD_FAILURE() << c.sequence << " " << off;
  }
}

// Darts whose change lies mostly beyond the board mask or breaks into thin pieces on the
// board (a barrel and flight out over the rim, a dark dart seen end-on): the still test
// weighs each changed piece that reaches into the board whole, so the dart is seen and
// counts on its field, through the session and frame by frame.
TEST(MonoDecisionCases, ADartWhoseChangeReachesIntoTheBoardIsSeen) {
  const struct {
    const char* sequence;
    size_t dart;
  } cases[] = {{"throws_04", 0}, {"throws_10", 3}, {"throws_28", 3}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = real_mix_darts(c.sequence, c.dart, c.dart);
    ASSERT_EQ(s.darts.size(), 1u) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(
             s, {{accuracy::Feed::session_step, accuracy::Board::truth}, {accuracy::Feed::engine_call, accuracy::Board::truth}}))
      ADD_FAILURE() << c.sequence << " dart " << c.dart << " " << off;
  }
}

// A dart in the treble whose change reaches out over the rim, where the eyes end beyond the
// double ring: the part of its change on the board, along its axis, holds the tip, and the
// dart counts on its field instead of being held back as a miss.
TEST(MonoDecisionCases, ATipOnTheBoardIsNoMissForAFlightBeyondTheRim) {
  const scene::SceneSetup s = real_mix_darts("throws_17", 0, 2);
  ASSERT_FALSE(s.darts.empty());
  for (const std::string& off : accuracy::last_dart_off_field(
           s, {{accuracy::Feed::session_step, accuracy::Board::truth}, {accuracy::Feed::engine_call, accuracy::Board::truth}}))
    ADD_FAILURE() << off;
}

// Darts stuck in the surround just beyond the double ring with their rear leaning over the
// board: their change lies mostly on the board, and each is a miss or not reported, never
// a field of the board.
TEST(MonoDecisionCases, ADartInTheSurroundStaysAMiss) {
  const struct {
    cv::Point2d tip;
    double toward;
  } darts[] = {{{0.0, 182.0}, 0.0}, {{-180.0, 30.0}, 80.0}, {{150.0, -110.0}, 235.0}, {{130.0, 130.0}, 315.0}};
  scene::SceneSetup s;
  s.name = "surround";
  s.cameras = {scene::webcam({1280, 720}, 700.0, 35.0, 180.0, 60.0)};
  s.effects = scene::Effects::webcam();
  for (size_t i = 0; i < std::size(darts); ++i) {
    scene::Dart d;
    d.tip_mm = darts[i].tip;
    d.tilt_deg = 25.0;
    d.tilt_toward_deg = darts[i].toward;
    d.land_frame = 8 + 20 * static_cast<int>(i);
    s.darts.push_back(d);
  }
  s.frame_count = s.darts.back().land_frame + 20;
  const std::vector<accuracy::Run> runs = accuracy::run_set(
      {s}, {{accuracy::Feed::session_step, accuracy::Board::truth}, {accuracy::Feed::engine_call, accuracy::Board::truth}});
  for (const accuracy::Run& run : runs)
    for (const accuracy::DartResult& d : run.darts) {
      ASSERT_EQ(d.true_label, "MISS") << d.dart;
      EXPECT_LE(d.reports, 1) << run.name << " dart " << d.dart;
      EXPECT_TRUE(d.reports == 0 || d.reported == "MISS")
          << run.name << " dart " << d.dart << " reported " << d.reported << " (" << d.where << ") " << d.replies;
    }
}

// A dart that lands touching an earlier dart of the round, its point 2.8 mm from that dart's
// reported point (throws_14 of the first set, its second and third darts): the new point
// lies off the earlier dart's pixels, on the new change alone, and the dart counts on its
// field through the session.
TEST(MonoDecisionCases, ADartTouchingAnEarlierOneIsANewDart) {
  const scene::SceneSetup s = real_mix_darts("throws_14", 1, 2, 1);
  ASSERT_EQ(s.darts.size(), 2u);
  for (const std::string& off : accuracy::last_dart_off_field(s, {{accuracy::Feed::session_step, accuracy::Board::truth}}))
    ADD_FAILURE() << off;
}

// A dart whose weak reading is followed by a frame that resolves nothing (its fields tied),
// with the next throw due soon after (throws_09 of the second set, its sixth dart): the weak
// reading is kept through the tied frame, the session asks for the next frame soon, and that
// frame confirms it.
TEST(MonoDecisionCases, AWeakReadingOutlastsAFrameThatResolvesNothing) {
  scene::SetOptions options;
  options.mix = scene::Mix::real;
  options.throw_sequences = 30;
  options.seed = 2;
  options.bounce_sequences = 6;
  options.empty_sequences = 4;
  scene::SceneSetup s;
  for (scene::SceneSetup& one : scene::make_sequence_set(options))
    if (one.name == "throws_09") s = accuracy::paced(std::move(one), 8, 20, 10);  // as the accuracy set
  ASSERT_EQ(s.darts.size(), 6u);
  const std::vector<accuracy::Run> runs =
      accuracy::run_set({s}, {{accuracy::Feed::session_step, accuracy::Board::truth}});
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].darts.size(), 6u);
  const accuracy::DartResult& d = runs[0].darts[5];
  EXPECT_TRUE(d.right()) << d.true_label << " reported " << d.reported << " " << d.replies;
}

}  // namespace
}  // namespace arwk
