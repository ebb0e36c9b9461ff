/*
 * Turns frames into output: one tiled preview image, or folders of JPEG frames or MJPG videos with
 * a truth.json beside them. The sequence writer goes camera by camera and batch by batch,
 * rendering a batch in parallel and then saving it on the calling thread in frame order. A folder,
 * video or image that cannot be written stops the run with std::runtime_error, and what was saved
 * before it stays on disk.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "scene/parallel.h"
#include "scene/scene.h"

namespace arwk::scene {

cv::Mat contact_sheet(const std::vector<cv::Mat>& frames, int columns, int tile_width) {
  if (frames.empty() || columns < 1 || tile_width < 1) return {};
  std::vector<cv::Mat> tiles;
  int tile_height = 0;
  for (const cv::Mat& f : frames) {
    cv::Mat t;
    // Keeps the aspect ratio: a 1280x720 frame at tile_width 320 gets 720 * 320 / 1280 = 180 rows.
    // The minimum of 1 stops a very flat frame from rounding to height 0, which cv::resize
    // rejects.
    int h = std::max(1, static_cast<int>(std::lround(f.rows * static_cast<double>(tile_width) / f.cols)));
    cv::resize(f, t, {tile_width, h}, 0, 0, cv::INTER_AREA);
    tile_height = std::max(tile_height, h);
    tiles.push_back(t);
  }
  // Rounds up, so a partly filled last row still counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
  // rows.
  int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  const int gap = 4;
  cv::Mat sheet(rows * (tile_height + gap) + gap, columns * (tile_width + gap) + gap, CV_8UC3,
                cv::Scalar(40, 40, 40));
  for (size_t i = 0; i < tiles.size(); ++i) {
    int r = static_cast<int>(i) / columns, c = static_cast<int>(i) % columns;
    // The region takes the tile's own height, so tiles lower than the tallest one leave grey below
    // them.
    tiles[i].copyTo(sheet(cv::Rect(gap + c * (tile_width + gap), gap + r * (tile_height + gap), tile_width,
                                   tiles[i].rows)));
  }
  return sheet;
}

void write_sequence(const Scene& scene, const std::string& dir, OutputFormat format) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create folder " + dir + ": " + ec.message());
  const SceneSetup& s = scene.setup();
  const int batch = 8;
  for (int c = 0; c < scene.camera_count(); ++c) {
    fs::path folder = scene.camera_count() == 1 ? fs::path(dir) : fs::path(dir) / ("cam" + std::to_string(c + 1));
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create folder " + folder.string() + ": " + ec.message());
    cv::VideoWriter video;
    if (format == OutputFormat::avi) {
      fs::path path = folder / (s.name + ".avi");
      video.open(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), s.fps, s.cameras[c].size);
      if (!video.isOpened()) throw std::runtime_error("cannot write " + path.string());
    }
    for (int f0 = 0; f0 < scene.frame_count(); f0 += batch) {
      int n = std::min(batch, scene.frame_count() - f0);
      std::vector<cv::Mat> frames(n);
      // Each index writes only its own slot of frames, so the vector needs no lock. The loop
      // returns when the batch is done, which lets the saving below run in order.
      detail::parallel_loop(cv::Range(0, n), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) frames[i] = scene.render(f0 + i, c);
      });
      for (int i = 0; i < n; ++i) {
        if (format == OutputFormat::avi) {
          video.write(frames[i]);
        } else {
          char name[32];
          std::snprintf(name, sizeof name, "frame_%06d.jpg", f0 + i);
          fs::path path = folder / name;
          if (!cv::imwrite(path.string(), frames[i], {cv::IMWRITE_JPEG_QUALITY, 95}))
            throw std::runtime_error("cannot write " + path.string());
        }
      }
    }
  }
  fs::path truth = fs::path(dir) / "truth.json";
  std::ofstream out(truth);
  out << scene.truth_json().dump(2) << '\n';
  if (!out) throw std::runtime_error("cannot write " + truth.string());
}

}  // namespace arwk::scene
