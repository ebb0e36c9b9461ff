// The decision's point moves to the farthest vote or eye candidate on a line's axis beyond
// it, or from the flight's line to a line wholly ahead of it, and only there.

#include <string>

#include <gtest/gtest.h>

#include "engine/geometry.h"
#include "engines/mono_tip_reach.h"

namespace arwk {
namespace {

using json = nlohmann::json;

// One line vote along +x (tip toward +x) with its tip at image (100, 200), board (10, 0),
// field "S6"; the 170-mm circle is 600 px high in the image (a fifth of it: 120 px).
json line_view(double pixel_error) {
  return {{"votes",
           json::array({{{"abstention", false},
                         {"image_point", {100.0, 200.0}},
                         {"point", {10.0, 0.0}},
                         {"field", "S6"},
                         {"pixel_error", pixel_error},
                         {"tip_alternatives", {{"direction_xy", {1.0, 0.0}}}}}})}};
}

json eye(double x, double y, const std::string& field, double quality = 1.0) {
  return {{"status", "CANDIDATE"}, {"image_point", {x, y}}, {"point", {x / 10.0, y / 100.0}},
          {"field", field},        {"quality", quality}};
}

Matrix3 board_600px() {
  Matrix3 h{};
  h[0][0] = h[1][1] = 600.0 / 340.0;
  h[2][2] = 1.0;
  return h;
}

TEST(MonoTipFarthest, TheDecisionTakesTheFarthestCandidateOnTheAxis) {
  const struct {
    const char* name;
    json view, eyes;
    const char* chosen;  // "line" or an eye's key: the decision's point before
    const char* moved_to;  // the field after, nullptr: not moved
  } cases[] = {
      {"an eye 20 px beyond the line's tip on its axis", line_view(0.0),
       {{"front", eye(100.5, 200.3, "S6")}, {"detail", eye(120.0, 201.0, "S10")}}, "line", "S10"},
      {"the farthest of two eyes beyond", line_view(0.0),
       {{"front", eye(110.0, 200.0, "S11")}, {"detail", eye(130.0, 199.0, "S10")}}, "line", "S10"},
      {"the line 30 px beyond the eyes' consensus", line_view(0.0),
       {{"front", eye(70.0, 201.0, "T5")}, {"normal", eye(70.5, 201.0, "T5")}}, "front", "S6"},
      {"an eye beyond but 6 px beside the axis", line_view(0.0), {{"detail", eye(120.0, 206.0, "S10")}}, "line",
       nullptr},
      {"an eye only 4 px beyond", line_view(0.0), {{"detail", eye(104.0, 200.0, "S10")}}, "line", nullptr},
      {"an eye 8 px beyond, on the tip's blur", line_view(0.0), {{"detail", eye(108.0, 200.0, "S10")}}, "line",
       nullptr},
      {"an eye 130 px beyond, farther than a barrel and point", line_view(0.0),
       {{"detail", eye(230.0, 200.0, "S10")}}, "line", nullptr},
      {"an eye behind the tip", line_view(0.0), {{"detail", eye(80.0, 200.0, "S10")}}, "line", nullptr},
      {"an eye of low quality", line_view(0.0), {{"detail", eye(120.0, 200.0, "S10", 0.4)}}, "line", nullptr},
      {"a line of 2 px pixel error gives no axis", line_view(2.0), {{"detail", eye(120.0, 200.0, "S10")}}, "line",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json& from = std::string(c.chosen) == "line" ? c.view["votes"][0] : c.eyes[c.chosen];
    json decision = {{"method", "MONO_LINE_CONSENSUS"}, {"point", from["point"]}, {"field", from["field"]}};
    const bool moved = mono_prefer_farthest_on_axis(decision, c.view, c.eyes, board_600px());
    EXPECT_EQ(moved, c.moved_to != nullptr);
    if (c.moved_to != nullptr) {
      EXPECT_EQ(decision["field"], c.moved_to);
      EXPECT_EQ(decision["beyond_on_axis"]["from_field"], from["field"]);
    } else {
      EXPECT_EQ(decision["field"], from["field"]);
      EXPECT_FALSE(decision.contains("beyond_on_axis"));
    }
  }
  // A decision without a point stays as it is.
  json unresolved = {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}};
  EXPECT_FALSE(mono_prefer_farthest_on_axis(unresolved, line_view(0.0), {{"detail", eye(120.0, 200.0, "S10")}},
                                            board_600px()));
}

// A line vote and its axis: tip at image (x, y) pointing along d, the board point the image
// point over 600/340 (board_600px), its change's elongation and support's ends.
void add_line(json& view, double x, double y, cv::Point2d d, unsigned pixels, double elongation,
              cv::Point2d back, cv::Point2d front, const std::string& field) {
  const double k = 340.0 / 600.0;
  view["votes"].push_back({{"abstention", false},
                           {"axis_index", view["observations"].size()},
                           {"image_point", {x, y}},
                           {"point", {x * k, y * k}},
                           {"field", field},
                           {"pixels", pixels},
                           {"tip_alternatives", {{"direction_xy", {d.x, d.y}}}}});
  view["observations"].push_back({{"origin_px", {x, y}},
                                  {"direction_xy", {d.x, d.y}},
                                  {"component_elongation", elongation},
                                  {"support_endpoints_px", {{back.x, back.y}, {front.x, front.y}}}});
}

TEST(MonoTipLineAhead, TheDecisionOnTheFlightsLineTakesALineWhollyAheadOfIt) {
  const cv::Point2d left(-1.0, 0.0);
  const struct {
    const char* name;
    double near_elongation;
    double far_x, far_y;  // the far line's tip
    cv::Point2d far_dir;
    unsigned far_pixels;
    double far_back_x;  // the far line's support's back end
    bool moved;
  } cases[] = {
      {"a barrel's line 200 px ahead of the flight's", 2.2, 100.0, 310.0, {-0.99, 0.05}, 500, 180.0, true},
      {"the near line a barrel's, long for its width", 4.8, 100.0, 310.0, {-0.99, 0.05}, 500, 180.0, false},
      {"the far line the larger", 2.2, 100.0, 310.0, {-0.99, 0.05}, 4000, 180.0, false},
      {"the far line turned 30 degrees", 2.2, 100.0, 310.0, {-0.87, 0.5}, 500, 180.0, false},
      {"the far line reaching back past the near tip", 2.2, 100.0, 310.0, {-0.99, 0.05}, 500, 320.0, false},
      {"the far tip 320 px ahead, past half the board", 2.2, -20.0, 310.0, {-0.99, 0.05}, 500, 60.0, false},
      {"the far tip off to the side of both lines", 2.2, 100.0, 380.0, {-0.99, 0.05}, 500, 180.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json view = {{"votes", json::array()}, {"observations", json::array()}};
    add_line(view, 300.0, 300.0, left, 3000, c.near_elongation, {360.0, 300.0}, {300.0, 300.0}, "T13");
    add_line(view, c.far_x, c.far_y, c.far_dir, c.far_pixels, 7.0, {c.far_back_x, c.far_y}, {c.far_x, c.far_y}, "D1");
    json decision = {{"method", "MONO_LINE_CONSENSUS"}, {"point", view["votes"][0]["point"]}, {"field", "T13"}};
    EXPECT_EQ(mono_prefer_line_ahead_of_line(decision, view, board_600px()), c.moved);
    EXPECT_EQ(decision["field"], c.moved ? "D1" : "T13");
    EXPECT_EQ(decision.contains("line_ahead"), c.moved);
  }
}

}  // namespace
}  // namespace arwk
