/*
 * Builds the sequence set once for the classic mix and once for the real mix, and holds every
 * setup in it against the truth that its scene reports. Scene names decide what is expected: the
 * part before the underscore sets how many darts the truth must list. Totals gathered over the
 * loop are compared after it.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

// The set's promises, read from the truth: names, counts, darts apart and in view, bounce
// darts that never stick, every stuck dart pulled, seeds that make another set; in both
// mixes (darts of the real mix may touch).
TEST(SequenceSet, RoundsBounceOutsAndEmptyBoardsAsPromised) {
 for (const as::Mix mix : {as::Mix::classic, as::Mix::real}) {
  SCOPED_TRACE(as::mix_name(mix));
  const double apart_mm = mix == as::Mix::classic ? 15.0 : 5.0;
  const std::vector<as::SceneSetup> set = as::make_sequence_set({.mix = mix});
  ASSERT_EQ(set.size(), 16u);
  std::map<std::string, int> kinds;
  std::set<double> distances;
  int stuck = 0, bounces = 0;
  for (const as::SceneSetup& s : set) {
    // "throws_04" gives "throws"; a name without an underscore would be kept whole, because substr
    // accepts npos as the length.
    const std::string kind = s.name.substr(0, s.name.find('_'));
    ++kinds[kind];
    ASSERT_EQ(s.cameras.size(), 1u) << s.name;
    EXPECT_EQ(s.cameras[0].size, cv::Size(1280, 720));
    EXPECT_GT(s.effects.jpeg_quality, 0) << s.name;
    // Equal distances collapse in the set, so the size check after the loop passes only if no two
    // scenes share a camera distance.
    distances.insert(s.cameras[0].distance_mm());
    const as::Scene scene(s);
    const as::Truth truth = scene.truth();
    EXPECT_EQ(truth.darts.size(), kind == "throws" ? 6u : kind == "bounce" ? 3u : 0u) << s.name;
    for (const as::DartTruth& d : truth.darts) {
      EXPECT_LE(s.darts[d.dart].tilt_deg, 25.0);
      if (d.bounce_frame >= 0) {
        ++bounces;
        EXPECT_EQ(d.bounce_frame, d.land_frame) << s.name;
        EXPECT_TRUE(scene.darts_on_board(d.land_frame + 1).size() < 3);
        // A bounced dart is never pulled, so it skips the checks for stuck darts.
        continue;
      }
      ++stuck;
      EXPECT_TRUE(scene.tip_visible(d.land_frame, 0, d.dart)) << s.name << " dart " << d.dart;
      EXPECT_GE(d.pull_frame, 0) << s.name << " dart " << d.dart;
      // With 100 frames the last pull allowed is frame 94.
      EXPECT_LT(d.pull_frame, s.frame_count - 5) << s.name;
      for (const as::DartTruth& e : truth.darts) {
        // Taking only earlier darts visits a pair once, and the integer division keeps to one
        // throw: darts 3, 4 and 5 give 1, so dart 3 is not compared with dart 2.
        if (e.dart < d.dart && e.dart / 3 == d.dart / 3 && e.bounce_frame < 0) {
          EXPECT_GE(cv::norm(e.tip_mm - d.tip_mm), apart_mm) << s.name;
        }
      }
    }
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"throws", 10}, {"bounce", 3}, {"empty", 3}}));
  EXPECT_EQ(stuck, 10 * 6 + 3 * 2);
  EXPECT_EQ(bounces, 3);
  EXPECT_EQ(distances.size(), set.size());
  EXPECT_EQ(set[4].name, "throws_04");
  EXPECT_EQ(set[4].light.kind, as::LightKind::ring);
  EXPECT_EQ(set[5].light.kind, as::LightKind::ceiling);

  as::SetOptions other;
  other.seed = 2;
  other.mix = mix;
  EXPECT_EQ(as::Scene(set[0]).truth_json(), as::Scene(as::make_sequence_set({.mix = mix})[0]).truth_json());
  EXPECT_NE(as::Scene(set[0]).truth_json(), as::Scene(as::make_sequence_set(other)[0]).truth_json());
 }
}

}  // namespace
