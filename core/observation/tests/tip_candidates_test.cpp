/*
 * Checks how select_tip_candidates uses the colour seen at the tip to choose between the beds
 * beside a wire. A test fills a Views with flat-coloured frames and simple scaling homographies,
 * so the pixel and colour at the scored point can be worked out by hand. It passes these with a
 * near-wire score record, and sometimes a sigma or a support record, and compares the returned
 * json. That json holds the reason, the selection, the scores and an entry for the cameras taken
 * into account. The tests move from the wire limit and the colour pairs to weights, exclusions,
 * the source of the tip pixel and malformed input.
 */
#include "observation/tip_candidates.h"

#include <gtest/gtest.h>

#include "engine/names.h"

namespace arwk {
namespace {

// Channels are in OpenCV's blue, green, red order, so kRed has its 255 last.
const cv::Scalar kBlack(0, 0, 0), kWhite(255, 255, 255), kRed(0, 0, 255), kGreen(0, 255, 0);

// Board mm to pixels at `scale` px/mm, the bull at (400, 400).
Matrix3 scaled(double scale) { return {{{scale, 0, 400}, {0, scale, 400}, {0, 0, 1}}}; }

// Three camera slots, which the results name CAM_1 to CAM_3. A slot has no image until camera()
// fills it, and its empty vote list makes the tip come from projecting the scored point.
struct Views {
  std::array<json, 3> results{json{{"votes", json::array()}}, json{{"votes", json::array()}},
                              json{{"votes", json::array()}}};
  std::array<cv::Mat, 3> frames;
  std::array<Matrix3, 3> homographies{scaled(1), scaled(1), scaled(1)};

  // The whole frame has one colour, so the read does not depend on the exact pixel. The scale must
  // stay below 4, because kPoint lands at y = 400 - 100 * scale and would reach the image edge.
  void camera(size_t i, const cv::Scalar& bed, double scale) {
    frames[i] = cv::Mat(800, 800, CV_8UC3, bed);
    homographies[i] = scaled(scale);
  }
};

// The first candidate becomes the nominal field, so the list must not be empty. The wire distance
// is json so that a test can pass null.
json scored_near_wire(std::vector<std::string> candidates, json wire_mm = 0.5) {
  return {{"nominal_field", candidates.front()},
          {"status", "NEAR_BOUNDARY"},
          {"candidates", candidates},
          {"nearest_wire_mm", wire_mm}};
}

// 100 mm straight above the bull, as board y grows downwards like image y. At 2 px/mm it projects
// to (400, 200).
const Point2d kPoint{0.0, -100.0};

TEST(SelectTipCandidates, NeedsTwoCandidatesAtAWire) {
  Views v;
  v.camera(0, kBlack, 3);
  // The limit is 1.5 mm for a null sigma, for 1.0 and for the string "2", and 3.0 mm for a sigma
  // of 2.0. A wire 1.6 mm away is therefore too far in the one case and near enough in the other,
  // and a distance of exactly 1.5 still counts. Candidates also need colours that differ: T20 and
  // D20 are both red, so no reading could part them.
  struct Case {
    json scored;
    json sigma;
    const char* reason;
    double limit;
  } cases[] = {
      {scored_near_wire({"S20"}), nullptr, "NOT_AT_WIRE", 1.5},
      {scored_near_wire({"S20", "S1"}, nullptr), nullptr, "NOT_AT_WIRE", 1.5},
      {json{{"candidates", {"S20", "S1"}}}, nullptr, "NOT_AT_WIRE", 1.5},
      {scored_near_wire({"S20", "S1"}, 1.6), 1.0, "NOT_AT_WIRE", 1.5},
      {scored_near_wire({"S20", "S1"}, 1.6), 2.0, "BED_COLOUR_AT_TIP", 3.0},
      {scored_near_wire({"S20", "S1"}, 1.5), "2", "BED_COLOUR_AT_TIP", 1.5},
      {scored_near_wire({"D20", "MISS"}), nullptr, "COLOUR_CANNOT_SEPARATE", 1.5},
      {scored_near_wire({"T20", "D20"}), nullptr, "COLOUR_CANNOT_SEPARATE", 1.5},
      {scored_near_wire({"S1", "S20", "D20"}), nullptr, "BED_COLOUR_AT_TIP", 1.5},
  };
  for (const auto& c : cases) {
    const json r = select_tip_candidates(c.scored, kPoint, v.results, v.frames, v.homographies,
                                         c.sigma, nullptr);
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["reason"], c.reason);
    EXPECT_DOUBLE_EQ(r["limit_mm"].get<double>(), c.limit);
    EXPECT_EQ(r["candidates"], c.scored.value("candidates", json::array()));
    EXPECT_EQ(r["wire_mm"], c.scored.value("nearest_wire_mm", json(nullptr)));
    // Scores and voters are present only when the cameras were actually read. The earlier exits
    // return just the reason, the limit and the echoed input, with a null selection.
    const bool read = std::string(c.reason) == "BED_COLOUR_AT_TIP";
    EXPECT_EQ(r["applied"], read);
    EXPECT_EQ(r.contains("scores"), read);
    EXPECT_EQ(r.contains("voters"), read);
    if (read) EXPECT_EQ(r["selected"], "S20");
    else EXPECT_TRUE(r["selected"].is_null());
  }
}

// The choice rests on the labels' colours and not on where the point lies: BULL against 25 is
// decided here although kPoint is 100 mm from the centre.
TEST(SelectTipCandidates, SeparableColourPairs) {
  struct Case {
    std::vector<std::string> candidates;
    cv::Scalar bed;
    const char* selected;
  } cases[] = {
      {{"S20", "S1"}, kWhite, "S1"},   {{"S20", "D20"}, kRed, "D20"},
      {{"BULL", "25"}, kGreen, "25"},  {{"T1", "T18"}, kRed, "T18"},
      {{"T1", "T18"}, kGreen, "T1"},
  };
  for (const auto& c : cases) {
    Views v;
    // Only the second slot gets an image, so one camera in any position is enough to decide.
    v.camera(1, c.bed, 2);
    const json r = select_tip_candidates(scored_near_wire(c.candidates), kPoint, v.results,
                                         v.frames, v.homographies, nullptr, nullptr);
    EXPECT_EQ(r["selected"], c.selected) << r.dump();
  }
}

TEST(SelectTipCandidates, WeighsCamerasByImageScale) {
  // Each camera adds its scale in px/mm to the candidate whose colour it saw. In the first row S20
  // gets 3 + 1 and D20 gets 2, a share of 4 / 6, reported as 0.667. A share of 0.6 is still
  // accepted, while 2 against 2 is a disagreement with no selection.
  struct Case {
    double w1, w2, w3;
    json selected;
    const char* reason;
    json share;
  } cases[] = {
      {3.0, 1.0, 2.0, "S20", "BED_COLOUR_AT_TIP", 0.667},
      {2.0, 1.0, 2.0, "S20", "BED_COLOUR_AT_TIP", 0.6},
      {1.0, 1.0, 2.0, nullptr, "COLOURS_DISAGREE", nullptr},
  };
  for (const auto& c : cases) {
    Views v;
    v.camera(0, kBlack, c.w1);
    v.camera(1, kBlack, c.w2);
    v.camera(2, kRed, c.w3);
    // D20 is the nominal field here, yet S20 wins in the first two rows, so the nominal field gets
    // no advantage.
    const json r = select_tip_candidates(scored_near_wire({"D20", "S20"}), kPoint, v.results,
                                         v.frames, v.homographies, 1.0, nullptr);
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["reason"], c.reason);
    EXPECT_EQ(r["selected"], c.selected);
    EXPECT_EQ(r.value("share", json(nullptr)), c.share);
    EXPECT_EQ(r["scores"], json({{"S20", c.w1 + c.w2}, {"D20", c.w3}}));
    EXPECT_EQ(r["expected"], json({{"S20", "black"}, {"D20", "red"}}));
    EXPECT_EQ(r["voters"], 3);
    // With a scale of 3 the tip is expected at (400, 100). The patch tallies the colours of the 25
    // pixels read around it.
    EXPECT_EQ(r["cameras"]["CAM_1"],
              json({{"colour", "black"},
                    {"tip_px", {400.0, 400.0 - 100.0 * c.w1}},
                    {"source", "PROJECTION"},
                    {"weight_px_per_mm", c.w1},
                    {"patch", {{"black", 25}}}}));
  }
}

TEST(SelectTipCandidates, UnmatchedColoursAddNothing) {
  Views v;
  // White is a bed colour but belongs to neither S20 nor D20, so this camera is listed without
  // becoming a voter.
  v.camera(0, kWhite, 2);
  v.camera(1, cv::Scalar(255, 0, 0), 2);  // blue: no bed colour
  v.camera(2, kRed, 1);
  json r = select_tip_candidates(scored_near_wire({"S20", "D20"}), kPoint, v.results, v.frames,
                                 v.homographies, nullptr, nullptr);
  EXPECT_EQ(r["reason"], "BED_COLOUR_AT_TIP");
  // The red camera alone makes the share 1.0, although the other two have twice its scale. Cameras
  // that match no candidate do not dilute the share.
  EXPECT_EQ(r["voters"], 1);
  EXPECT_EQ(r["share"], 1.0);
  EXPECT_EQ(r["cameras"]["CAM_1"]["colour"], "white");
  EXPECT_TRUE(r["cameras"]["CAM_2"]["colour"].is_null());
  EXPECT_EQ(r["cameras"]["CAM_2"]["patch"], json({{"none", 25}}));

  // Green matches neither candidate, so now nobody votes. The scores stay at zero and no share is
  // given, but the three cameras are still listed with what they read.
  v.frames[2].setTo(kGreen);
  r = select_tip_candidates(scored_near_wire({"S20", "D20"}), kPoint, v.results, v.frames,
                            v.homographies, nullptr, nullptr);
  EXPECT_EQ(r["reason"], "NO_COLOUR_READABLE");
  EXPECT_EQ(r["voters"], 0);
  EXPECT_EQ(r["scores"], json({{"S20", 0.0}, {"D20", 0.0}}));
  EXPECT_FALSE(r.contains("share"));
  EXPECT_EQ(r["cameras"].size(), 3u);
}

TEST(SelectTipCandidates, SupportExcludesCamerasAndEmptySlotsAreSkipped) {
  Views v;
  v.camera(0, kBlack, 2);
  v.camera(2, kBlack, 2);  // slot 1 has no image
  const json scored = scored_near_wire({"S20", "S1"});
  // Null and an empty array both mean that no support was given, so the cameras with images are
  // read. An object filters: a camera that is missing from it or not supported is excluded, even
  // CAM_2, which has no image. In the last row CAM_2 is supported but has nothing to read, so it
  // does not appear at all.
  struct Case {
    json support;
    std::vector<std::string> excluded, read;
  } cases[] = {
      {nullptr, {}, {"CAM_1", "CAM_3"}},
      {json::array(), {}, {"CAM_1", "CAM_3"}},
      {json::object(), {"CAM_1", "CAM_2", "CAM_3"}, {}},
      {{{"CAM_1", {{"supported", true}}}, {"CAM_3", {{"supported", false}}}}, {"CAM_2", "CAM_3"},
       {"CAM_1"}},
      {{{"CAM_2", {{"supported", true}}}, {"CAM_3", {{"supported", true}}}}, {"CAM_1"},
       {"CAM_3"}},
  };
  for (const auto& c : cases) {
    const json r = select_tip_candidates(scored, kPoint, v.results, v.frames, v.homographies,
                                         nullptr, c.support);
    SCOPED_TRACE(r.dump());
    // The exact size proves that a supported slot without an image leaves no entry.
    EXPECT_EQ(r["cameras"].size(), c.excluded.size() + c.read.size());
    for (const auto& label : c.excluded)
      EXPECT_EQ(r["cameras"][label],
                json({{"excluded", true}, {"reason", "NO_CONFIRMED_TIP_AT_SCORED_POSITION"}}));
    for (const auto& label : c.read) EXPECT_EQ(r["cameras"][label]["colour"], "black");
    EXPECT_EQ(r["voters"], c.read.size());
  }
}

TEST(SelectTipCandidates, TipFromNearestValidVoteWithinSixMm) {
  Views v;
  v.camera(0, kBlack, 2);
  // A white bed under the votes' image point, black under the projected point.
  v.frames[0](cv::Rect(90, 90, 20, 20)).setTo(kWhite);
  // The image point is always (100, 100), inside the white patch, while the projected point (400,
  // 200) is on black. The colour read thus shows which of the two was used.
  auto vote = [](double x, double y, bool abstention) {
    return json{{"abstention", abstention}, {"point", {x, y}}, {"image_point", {100.0, 100.0}}};
  };
  // A vote exactly 6 mm from the scored point is taken and one at 6.01 mm is not. A vote that
  // abstains, has a null point or lacks the abstention flag also falls back to the projection.
  struct Case {
    json votes;
    const char* source;
    const char* colour;
  } cases[] = {
      {json::array({vote(6.0, -100.0, false)}), "LINE_VOTE", "white"},
      {json::array({vote(6.01, -100.0, false)}), "PROJECTION", "black"},
      {json::array({vote(0.0, -100.0, true)}), "PROJECTION", "black"},
      {json::array({json{{"abstention", false}, {"point", nullptr}, {"image_point", {100, 100}}}}),
       "PROJECTION", "black"},
      {json::array({json{{"point", {0.0, -100.0}}, {"image_point", {100, 100}}}}), "PROJECTION",
       "black"},
  };
  for (const auto& c : cases) {
    v.results[0] = {{"votes", c.votes}};
    const json r = select_tip_candidates(scored_near_wire({"S20", "S1"}), kPoint, v.results,
                                         v.frames, v.homographies, nullptr, nullptr);
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["cameras"]["CAM_1"]["source"], c.source);
    EXPECT_EQ(r["cameras"]["CAM_1"]["colour"], c.colour);
  }
  // The nearer vote wins; a later one of equal distance does not replace it.
  json far = vote(3.0, -100.0, false);
  json near = vote(0.0, -101.0, false);
  // This is where the vote's own board point projects: 400 - 101 * 2 = 198. The votes lie 3, 1 and
  // 1 mm away, and the other two keep the white image point, so picking either would change both
  // the pixel and the colour.
  near["image_point"] = {400.0, 198.0};
  json equal = vote(0.0, -99.0, false);
  v.results[0] = {{"votes", {far, near, equal}}};
  const json r = select_tip_candidates(scored_near_wire({"S20", "S1"}), kPoint, v.results,
                                       v.frames, v.homographies, nullptr, nullptr);
  EXPECT_EQ(r["cameras"]["CAM_1"]["tip_px"], json({400.0, 198.0}));
  EXPECT_EQ(r["cameras"]["CAM_1"]["colour"], "black");
}

TEST(SelectTipCandidates, ReadsTheCamerasConfirmedBoardFrame) {
  Views v;
  std::array<Camera, 3> cameras;
  // The frame is red and the reference black, so choosing D20 proves that the frame is the one
  // read. The two cameras without images leave no entry.
  cameras[0].frame_bgr = cv::Mat(800, 800, CV_8UC3, kRed);
  cameras[0].reference_bgr = cv::Mat(800, 800, CV_8UC3, kBlack);
  v.homographies[0] = scaled(2);
  const json r = select_tip_candidates(scored_near_wire({"S20", "D20"}), kPoint, v.results,
                                       cameras, v.homographies, nullptr, nullptr);
  EXPECT_EQ(r["selected"], "D20");
  EXPECT_EQ(r["cameras"].size(), 1u);
}

TEST(SelectTipCandidates, BadInputRaises) {
  Views v;
  v.camera(0, kBlack, 2);
  json mixed = scored_near_wire({"S20", "S1"});
  // A number among the labels is refused with an error rather than skipped.
  mixed["candidates"] = {"S20", 1};
  EXPECT_THROW(select_tip_candidates(mixed, kPoint, v.results, v.frames, v.homographies, nullptr, nullptr),
               json::type_error);
  // Here the flag is a string instead of a bool, and in the next case the vote is not an object.
  v.results[0] = {{"votes", {{{"abstention", "no"}, {"point", {0, -100}}}}}};
  EXPECT_THROW(select_tip_candidates(scored_near_wire({"S20", "S1"}), kPoint, v.results, v.frames,
                                     v.homographies, nullptr, nullptr),
               json::type_error);
  v.results[0] = {{"votes", {1}}};
  EXPECT_THROW(select_tip_candidates(scored_near_wire({"S20", "S1"}), kPoint, v.results, v.frames,
                                     v.homographies, nullptr, nullptr),
               json::type_error);
  // The votes are made valid again so that the homography is the only fault left.
  v.results[0] = {{"votes", json::array()}};
  // With a zero last row the third coordinate is 0 for every point, so the projection has nothing
  // to divide by.
  v.homographies[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  try {
    select_tip_candidates(scored_near_wire({"S20", "S1"}), kPoint, v.results, v.frames,
                          v.homographies, nullptr, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Projection at infinity");
  }
}

}  // namespace
}  // namespace arwk
