/*
 * Checks rendered scenes against their own truth data, from pixels to files on disk. Named
 * sequences are built small, mostly with effects off so that frames can be compared exactly, and
 * the truth's land, pull and bounce frames are then used to query and render the scene around
 * those moments. The last test writes a short sequence to disk and reads parts of it back.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

as::SequenceOptions small(int cameras = 1, bool effects = true) {
  as::SequenceOptions o;
  o.cameras = cameras;
  o.size = {640, 480};
  o.effects = effects;
  return o;
}

// The size test comes first because cv::norm throws on images of different sizes. A maximum
// difference of 0 means that every channel of every pixel is equal.
bool same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

}  // namespace

// Jitter and motion blur are added so that the random shifts and the blurred flight must repeat
// too. Both scenes come from one setup; only the seed changes for the third.
TEST(SceneDeterminism, SameSeedSamePixelsOtherSeedOtherPixels) {
  as::SceneSetup setup = as::make_sequence("darts", small());
  setup.effects.jitter_px = 0.3;
  setup.effects.motion_blur = true;
  as::Scene a(setup), b(setup);
  for (int f : {14, 20, 95}) EXPECT_TRUE(same(a.render(f, 0), b.render(f, 0))) << f;
  setup.seed = 2;
  as::Scene c(setup);
  EXPECT_FALSE(same(a.render(20, 0), c.render(20, 0)));
}

// A dart counts as on the board from its land frame up to, but not including, its pull or bounce
// frame. A value of -1 marks an event that doesn't happen to that dart.
TEST(SceneTruth, EventsFollowTheSequence) {
  as::Scene darts(as::make_sequence("darts", small(1, false)));
  as::Truth t = darts.truth();
  ASSERT_EQ(t.darts.size(), 3u);
  EXPECT_EQ(t.darts[0].field.label, "T20");
  for (const as::DartTruth& d : t.darts) {
    EXPECT_GE(d.pull_frame, 0);
    EXPECT_EQ(d.bounce_frame, -1);
    EXPECT_TRUE(darts.darts_on_board(d.pull_frame - 1).size() > 0);
    auto on = darts.darts_on_board(d.land_frame);
    EXPECT_NE(std::find(on.begin(), on.end(), d.dart), on.end());
    on = darts.darts_on_board(d.land_frame - 1);
    EXPECT_EQ(std::find(on.begin(), on.end(), d.dart), on.end());
    on = darts.darts_on_board(d.pull_frame);
    EXPECT_EQ(std::find(on.begin(), on.end(), d.dart), on.end());
    EXPECT_EQ(d.field.label, as::score_point(d.tip_mm).label);
  }
  EXPECT_TRUE(darts.darts_on_board(darts.frame_count() - 1).empty());
  // Three landings and three pulls; events may share a frame, so the order check allows equality.
  ASSERT_EQ(t.events.size(), 6u);
  for (size_t i = 1; i < t.events.size(); ++i) EXPECT_LE(t.events[i - 1].frame, t.events[i].frame);
  // The hand stands in front of the board while it pulls.
  cv::Mat pulled = darts.render(t.darts[0].pull_frame, 0), empty = darts.render(0, 0);
  // The L1 norm sums all three channels while total() counts pixels, so 8.0 is a summed difference
  // per pixel, under 3 grey levels per channel.
  EXPECT_GT(cv::norm(pulled, empty, cv::NORM_L1) / pulled.total(), 8.0);

  as::Scene bounce(as::make_sequence("bounce", small(1, false)));
  as::Truth bt = bounce.truth();
  ASSERT_EQ(bt.darts.size(), 2u);
  EXPECT_EQ(bt.darts[1].bounce_frame, 40);
  EXPECT_EQ(bt.darts[1].pull_frame, -1);
  EXPECT_EQ(bounce.darts_on_board(39).size(), 2u);
  EXPECT_EQ(bounce.darts_on_board(40).size(), 1u);
  // Gone from view a few frames later: the frame equals one with only the first dart.
  EXPECT_TRUE(same(bounce.render(60, 0), bounce.render(30, 0)));
}

// Each sequence is checked for the property that makes it useful, such as a tip under 1 mm from a
// wire or a miss between the board's edge and the outer miss radius.
TEST(SceneTruth, OtherSequencesHoldWhatTheyPromise) {
  as::Scene wire(as::make_sequence("near_wire", small(1, false)));
  EXPECT_LT(as::wire_distance_mm(wire.truth().darts[0].tip_mm), 1.0);

  as::Scene miss(as::make_sequence("miss", small(1, false)));
  cv::Point2d m = miss.truth().darts[0].tip_mm;
  EXPECT_EQ(miss.truth().darts[0].field.label, "MISS");
  EXPECT_GT(std::hypot(m.x, m.y), as::kBoardRadiusMm);
  EXPECT_LT(std::hypot(m.x, m.y), as::kMissRadiusMm);

  as::Scene hidden(as::make_sequence("hidden", small(1, false)));
  // This sequence has three cameras although one was requested. Dart 1 is hidden from camera 0
  // when it lands, but at least one other camera must see its tip.
  ASSERT_EQ(hidden.camera_count(), 3);
  int f = hidden.truth().darts[1].land_frame;
  EXPECT_FALSE(hidden.tip_visible(f, 0, 1));
  EXPECT_TRUE(hidden.tip_visible(f, 1, 1) || hidden.tip_visible(f, 2, 1));
  EXPECT_TRUE(hidden.tip_visible(f, 0, 0));

  as::Scene bump(as::make_sequence("bump", small(1, false)));
  // The board origin has to jump between 4 and 8 pixels from frame 24 to 25.
  cv::Vec3d before = bump.homography(24, 0) * cv::Vec3d(0, 0, 1), after = bump.homography(25, 0) * cv::Vec3d(0, 0, 1);
  double moved = std::hypot(after[0] / after[2] - before[0] / before[2], after[1] / after[2] - before[1] / before[2]);
  EXPECT_GT(moved, 4.0);
  EXPECT_LT(moved, 8.0);
  EXPECT_FALSE(same(bump.render(24, 0), bump.render(25, 0)));

  as::Scene light(as::make_sequence("light", small(1, false)));
  // Mean green must drop by more than a fifth in a single frame.
  EXPECT_LT(cv::mean(light.render(25, 0))[1], 0.8 * cv::mean(light.render(24, 0))[1]);
}

TEST(SceneFiles, WritesImageFolderVideoAndTruth) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(ARWK_TEST_OUTPUT_DIR) / "scene_files";
  // Clears output of earlier runs, which could otherwise satisfy the existence checks.
  fs::remove_all(dir);
  as::SceneSetup setup = as::make_sequence("darts", small());
  // Twenty frames make 000019 the last file name, as numbering starts at 0.
  setup.frame_count = 20;
  as::Scene scene(setup);
  as::write_sequence(scene, (dir / "jpg").string(), as::OutputFormat::jpg);
  EXPECT_TRUE(fs::exists(dir / "jpg" / "frame_000000.jpg"));
  EXPECT_TRUE(fs::exists(dir / "jpg" / "frame_000019.jpg"));
  as::write_sequence(scene, (dir / "avi").string(), as::OutputFormat::avi);
  cv::VideoCapture cap((dir / "avi" / "darts.avi").string());
  ASSERT_TRUE(cap.isOpened());
  EXPECT_EQ(static_cast<int>(cap.get(cv::CAP_PROP_FRAME_COUNT)), 20);
  std::ifstream in(dir / "avi" / "truth.json");
  nlohmann::json truth = nlohmann::json::parse(in);
  EXPECT_EQ(truth["cameras"][0]["homography"].size(), 3u);
  EXPECT_EQ(truth["darts"][0]["field"], "T20");
  EXPECT_EQ(truth["events"][0]["type"], "land");
  EXPECT_THROW(as::make_sequence("nonsense"), std::invalid_argument);
  // Directories can't be created under /proc, so this forces a write failure.
  EXPECT_THROW(as::write_sequence(scene, "/proc/no/such/place", as::OutputFormat::jpg), std::runtime_error);
}
