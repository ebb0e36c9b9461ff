#pragma once

// Internals of the scene renderer, shared by its source files.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "scene/scene.h"

namespace arwk::scene::detail {

// A point lamp; the weights of a light's lamps add up to 1.
struct Lamp {
  cv::Vec3d position;
  double weight = 1.0;
};
std::vector<Lamp> lamps(const Light& light);

// Light falling on a surface point with normal n, 1 at the bull face for the light's
// own lamps; ambient included.
double shade(const Light& light, const std::vector<Lamp>& lamps, const cv::Vec3d& p,
             const cv::Vec3d& n);

// The same camera with the principal point moved by margin pixels on each side and
// the image grown by 2·margin, without distortion.
SceneCamera canvas_camera(const SceneCamera& cam, int margin);

// The static part of a camera's view (wall, board, wires), linear 0..1 BGR floats.
cv::Mat render_board(const BoardLayout& board, const Light& light, const SceneCamera& canvas);

// Textures of a real board's detail, each made once per layout and kept.
struct RingArt {  // number ring: wire numbers, lettering, logos and the outer wire
  cv::Mat bgra;   // 8-bit, alpha 0 where the black ring shows
  double half_mm = 0.0;
  double px_per_mm = 4.0;
};
std::shared_ptr<const RingArt> ring_art(const BoardLayout& board);
struct WearMap {
  cv::Mat patches;  // float 0..1 at 1 px/mm
  cv::Mat holes;    // 8-bit 0..255 at 4 px/mm
  double half_mm = 0.0;
};
std::shared_ptr<const WearMap> wear_map(const BoardLayout& board);
struct WallArt {
  cv::Mat bgr;  // 8-bit, 1 px/mm
  cv::Point2d origin_mm;  // board point of pixel (0, 0)
};
std::shared_ptr<const WallArt> wall_art(const BoardLayout& board);
// Fibre flecks of a bristle board: float 0..1, tileable, 4 px/mm over 128 mm.
const cv::Mat& fleck_tile();

// Surface materials of the 3-D objects.
enum class Material { matte, plastic, metal, skin };

// One planar convex polygon of a 3-D object, in the board frame.
struct Face {
  std::vector<cv::Vec3d> points;
  cv::Vec3d albedo;
  Material material = Material::matte;
  bool two_sided = false;
  int object = 0;  // dart index, or kHandObject
  double opacity = 1.0;
};
inline constexpr int kHandObject = 1000;

// Pose of a dart: the tip (entry point on the board when stuck) and the unit axis from
// the tip toward the flight.
struct DartPose {
  cv::Vec3d tip;
  cv::Vec3d axis;
  double spin_deg = 0.0;
};
DartPose stuck_pose(const Dart& dart);
void add_dart_faces(const DartStyle& style, const DartPose& pose, int object,
                    std::vector<Face>& faces);
// grip: where thumb and finger meet; toward: unit direction in which the hand pulls.
// hang: unit direction in which the forearm hangs away from the hand.
void add_hand_faces(const cv::Vec3d& grip, const cv::Vec3d& toward, std::vector<Face>& faces,
                    const cv::Vec3d& hang = {0.0, 1.0, 0.0});

// Draws shadows of the faces onto the board and then the faces themselves over image
// (the canvas of cam), back to front. Each face list in layers is drawn once and the
// results averaged (motion blur); usually one list.
void draw_objects(cv::Mat& image, const SceneCamera& cam, const Light& light,
                  const std::vector<std::vector<Face>>& layers);

// The object in front at a canvas pixel, or -1 for none.
int object_at(const SceneCamera& cam, const std::vector<Face>& faces, cv::Point2d pixel);

}  // namespace arwk::scene::detail

namespace arwk::scene::detail {

// A seed for one purpose of one frame of one camera, independent of render order.
std::uint64_t mix_seed(std::uint64_t seed, std::int64_t a, std::int64_t b, std::int64_t c);

// Brightness factor of a frame: exposure drift, flicker and light steps.
double frame_gain(const Effects& fx, std::uint64_t seed, int frame, int camera, double fps);
// Sub-pixel shake of a frame.
cv::Point2d frame_jitter(const Effects& fx, std::uint64_t seed, int frame, int camera);
// Camera after the bumps up to and including frame.
SceneCamera bumped(const SceneCamera& cam, const Effects& fx, int camera, int frame);
int bump_count(const Effects& fx, int camera, int frame);

// Photometric effects on a float image (0..1 BGR) of a frame; returns 8-bit BGR.
// gain and shift_px: the scene's own exposure gain and image shift of the frame.
cv::Mat finish_frame(cv::Mat image, const Effects& fx, std::uint64_t seed, int frame, int camera,
                     double fps, const cv::Mat& vignette, const cv::Mat& noise, const cv::Mat& soft,
                     double gain = 1.0, cv::Point2d shift_px = {});
cv::Mat soft_focus_map(cv::Size size, double strength);
cv::Mat vignette_map(cv::Size size, double strength);
// Unit normal noise of one camera, read by each frame from its own offset.
cv::Mat noise_field(cv::Size size, std::uint64_t seed, int camera);

}  // namespace arwk::scene::detail
