/*
 * Turns a scene into the JSON description of what its frames show: setup, cameras, darts and
 * events. Setup values are copied out directly, while homographies, tip positions and visibility
 * are asked from the scene for a given frame and camera.
 */
#include "scene/detail.h"

namespace arwk::scene {

namespace {

// Written as three rows of three numbers, so a reader indexes it by row first.
nlohmann::json matrix(const cv::Matx33d& m) {
  nlohmann::json rows = nlohmann::json::array();
  for (int r = 0; r < 3; ++r) rows.push_back({m(r, 0), m(r, 1), m(r, 2)});
  return rows;
}

// A negative frame means that it did not happen; null keeps a reader from taking it for a frame
// index.
nlohmann::json frame_or_null(int frame) { return frame >= 0 ? nlohmann::json(frame) : nlohmann::json(nullptr); }

}  // namespace

nlohmann::json Scene::truth_json() const {
  const SceneSetup& s = setup();
  nlohmann::json j;
  j["name"] = s.name;
  j["seed"] = s.seed;
  j["fps"] = s.fps;
  j["frame_count"] = s.frame_count;
  j["board"] = {{"ring_radii_mm", s.board.ring_radii_mm},
                {"board_radius_mm", kBoardRadiusMm},
                {"miss_radius_mm", kMissRadiusMm}};
  j["cameras"] = nlohmann::json::array();
  for (int c = 0; c < camera_count(); ++c) {
    const SceneCamera& cam = s.cameras[c];
    nlohmann::json jc;
    jc["label"] = cam.label;
    jc["width"] = cam.size.width;
    jc["height"] = cam.size.height;
    jc["K"] = matrix(cam.K);
    jc["radial"] = {cam.radial[0], cam.radial[1]};
    jc["R"] = matrix(cam.R);
    jc["t"] = {cam.t[0], cam.t[1], cam.t[2]};
    jc["distance_mm"] = cam.distance_mm();
    jc["off_normal_deg"] = cam.off_normal_deg();
    jc["homography"] = matrix(homography(0, c));
    // The homography from each frame on where it changes (camera bumps, jitter).
    nlohmann::json changes = nlohmann::json::array();
    cv::Matx33d last = homography(0, c);
    for (int f = 1; f < s.frame_count; ++f) {
      cv::Matx33d h = homography(f, c);
      // Compares with the frame before, not with frame 0, so an entry holds until the next
      // from_frame. A lasting bump at frame 40 gives one entry; jitter gives one for every frame
      // that moves.
      if (cv::norm(h - last, cv::NORM_INF) > 1e-12) changes.push_back({{"from_frame", f}, {"homography", matrix(h)}});
      last = h;
    }
    jc["homography_changes"] = changes;
    j["cameras"].push_back(jc);
  }
  Truth t = truth();
  j["darts"] = nlohmann::json::array();
  for (const DartTruth& d : t.darts) {
    nlohmann::json jd;
    jd["dart"] = d.dart;
    jd["tip_mm"] = {d.tip_mm.x, d.tip_mm.y};
    jd["field"] = d.field.label;
    jd["score"] = d.field.score;
    jd["land_frame"] = d.land_frame;
    jd["bounce_frame"] = frame_or_null(d.bounce_frame);
    jd["pull_frame"] = frame_or_null(d.pull_frame);
    nlohmann::json tips = nlohmann::json::array(), visible = nlohmann::json::array();
    // The tip is projected at the landing frame because the camera may move later. The limit keeps
    // the index inside the sequence: with 30 frames, a landing at 30 uses frame 29.
    int f = std::min(d.land_frame, s.frame_count - 1);
    for (int c = 0; c < camera_count(); ++c) {
      cv::Point2d p = image_tip(f, c, d.dart);
      // Tips and visibility get one entry per camera, in the order of the cameras array.
      tips.push_back({p.x, p.y});
      visible.push_back(tip_visible(f, c, d.dart));
    }
    jd["image_tips_px"] = tips;
    jd["tip_visible"] = visible;
    j["darts"].push_back(jd);
  }
  j["events"] = nlohmann::json::array();
  for (const Event& e : t.events) j["events"].push_back({{"frame", e.frame}, {"type", event_name(e.kind)}, {"dart", e.dart}});
  return j;
}

}  // namespace arwk::scene
