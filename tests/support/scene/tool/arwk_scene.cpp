// arwk-scene: writes a rendered board sequence as a test source (an image folder or an
// MJPG video) with its truth.json; compares rendered beds with photographs of a real
// board; writes contact sheets of single effects.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "scene/board_stats.h"
#include "scene/scene.h"
#include "scene/sheets.h"

namespace {

// The stream is a parameter because requested help goes to stdout with exit code 0, while a call
// without the needed arguments prints to stderr and returns 2.
void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: arwk-scene --sequence NAME --out DIR [--format jpg|avi] [--cameras 1|2|3]\n"
               "                  [--size WxH] [--seed N] [--clean] [--mix classic|real]\n"
               "       arwk-scene --list\n"
               "       arwk-scene --compare REALBOARD_DIR [--mix classic|real] [--out DIR]\n"
               "       arwk-scene --sheets DIR [--only EFFECT]   (contact sheets, 16 frames each)\n"
               "       arwk-scene --to-png IMAGE PNG\n");
}

// The photographs' bed statistics beside those of frames rendered from each photo's pose.
int compare(const std::string& dir, arwk::scene::Mix mix, const std::string& out) {
  namespace as = arwk::scene;
  const auto photos = as::read_real_photos(dir);
  // Stops here because the means below need at least one photograph.
  if (photos.empty()) throw std::invalid_argument("no photographs in " + dir);
  std::vector<as::BedStats> real, rendered;
  for (size_t i = 0; i < photos.size(); ++i) {
    cv::Mat img = cv::imread(photos[i].path);
    if (img.empty()) throw std::invalid_argument("cannot read " + photos[i].path);
    // The photo is measured through its own board-to-image mapping and the rendered frame through
    // the scene's homography, so both are read in board positions. One entry is added to each list
    // per photo, which keeps the two means over the same views.
    real.push_back(as::measure_beds(img, photos[i].board_to_image_surface));
    const as::Scene scene(as::photo_scene(photos[i], mix, i + 1));
    cv::Mat frame = scene.render(0, 0);
    rendered.push_back(as::measure_beds(frame, scene.homography(0, 0)));
    // Frames are kept only when --out was given, numbered from 1: the first photo gives
    // compare_1.png.
    if (!out.empty()) cv::imwrite(out + "/compare_" + std::to_string(i + 1) + ".png", frame);
    std::printf("%s\n  photo    %s\n  rendered %s\n", photos[i].path.c_str(), real.back().to_json().dump().c_str(),
                rendered.back().to_json().dump().c_str());
  }
  const as::BedStats a = as::mean_stats(real), b = as::mean_stats(rendered);
  std::printf("%-22s %10s %10s %8s\n", "measure", "photos", "rendered", "ratio");
  const auto ma = a.measures(), mb = b.measures();
  // The rendered value is looked up by the index of the photo value, so measures() must list the
  // same measures in the same order for both.
  for (size_t k = 0; k < ma.size(); ++k)
    std::printf("%-22s %10.4f %10.4f %8.3f\n", ma[k].first.c_str(), ma[k].second, mb[k].second,
                as::measure_ratio(ma[k].first, ma[k].second, mb[k].second));
  std::printf("%-22s %10.4f %10.4f\n", "px_per_mm", a.px_per_mm, b.px_per_mm);
  return 0;
}

int sheets(const std::string& dir, const std::string& only) {
  namespace as = arwk::scene;
  for (const std::string& name : as::effect_sheet_names()) {
    // The filter comes before the sheet is made, so --only saves the work for the other effects.
    if (!only.empty() && name != only) continue;
    const as::EffectSheet sheet = as::effect_sheet(name);
    const std::string path = dir + "/sheet_" + name + ".png";
    // The exception reaches the handler in main, which prints it and returns 2; sheets written
    // before it stay on disk.
    if (!cv::imwrite(path, as::contact_sheet(sheet.frames, 4, 480))) throw std::runtime_error("cannot write " + path);
    std::printf("%s: %s\n", path.c_str(), sheet.what.c_str());
  }
  return 0;
}

}  // namespace

// The loop mostly just collects settings, but --to-png, --list and --help act and return as soon
// as they are met, so later arguments are not looked at. After the loop the order of the checks
// sets the priority: --compare wins over --sheets, and --sheets over --sequence.
int main(int argc, char** argv) {
  using namespace arwk::scene;
  std::string sequence, out, format = "jpg", compare_dir, sheet_dir, only;
  SequenceOptions options;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Captures i by reference and moves it on, so the loop does not read the value as another
      // option. An option at the end of the line throws, for example "--out needs a value".
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
        return argv[++i];
      };
      if (a == "--sequence") sequence = value();
      else if (a == "--out") out = value();
      else if (a == "--format") format = value();
      else if (a == "--cameras") options.cameras = std::stoi(value());
      else if (a == "--seed") options.seed = std::stoull(value());
      else if (a == "--clean") options.effects = false;
      else if (a == "--mix") options.mix = mix_from_name(value());
      else if (a == "--compare") compare_dir = value();
      else if (a == "--sheets") sheet_dir = value();
      else if (a == "--only") only = value();
      else if (a == "--to-png") {
        // The declarators are evaluated from left to right, so the first value is the source and
        // the second the target.
        std::string from = value(), to = value();
        cv::Mat m = cv::imread(from);
        if (m.empty() || !cv::imwrite(to, m)) throw std::invalid_argument("cannot convert " + from);
        return 0;
      } else if (a == "--size") {
        std::string v = value();
        size_t x = v.find('x');
        if (x == std::string::npos) throw std::invalid_argument("--size expects WxH");
        // For "1280x720" the x is at index 4, which gives 1280 and 720. Text that does not start
        // with a number makes std::stoi throw, and the handler below reports it.
        options.size = {std::stoi(v.substr(0, x)), std::stoi(v.substr(x + 1))};
      } else if (a == "--list") {
        for (const auto& n : sequence_names()) std::printf("%s\n", n.c_str());
        return 0;
      } else if (a == "--help" || a == "-h") {
        usage(stdout);
        return 0;
      } else {
        throw std::invalid_argument("unknown argument " + a);
      }
    }
    if (!compare_dir.empty()) return compare(compare_dir, options.mix, out);
    if (!sheet_dir.empty()) return sheets(sheet_dir, only);
    if (sequence.empty() || out.empty()) {
      usage(stderr);
      return 2;
    }
    // Must precede the write, because the choice below treats whatever is not "avi" as jpg.
    if (format != "jpg" && format != "avi") throw std::invalid_argument("--format must be jpg or avi");
    Scene scene(make_sequence(sequence, options));
    write_sequence(scene, out, format == "avi" ? OutputFormat::avi : OutputFormat::jpg);
    std::printf("arwk-scene: wrote %d frames of '%s' to %s\n", scene.frame_count(), sequence.c_str(), out.c_str());
    return 0;
  } catch (const std::exception& e) {
    // Errors from parsing, reading and writing that derive from std::exception end here as one
    // line on stderr.
    std::fprintf(stderr, "arwk-scene: %s\n", e.what());
    return 2;
  }
}
