// arwk-scene: writes a rendered board sequence as a test source (an image folder or an
// MJPG video) with its truth.json.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "scene/scene.h"

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: arwk-scene --sequence NAME --out DIR [--format jpg|avi] [--cameras 1|2|3]\n"
               "                  [--size WxH] [--seed N] [--clean]\n"
               "       arwk-scene --list\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace arwk::scene;
  std::string sequence, out, format = "jpg";
  SequenceOptions options;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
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
      else if (a == "--size") {
        std::string v = value();
        size_t x = v.find('x');
        if (x == std::string::npos) throw std::invalid_argument("--size expects WxH");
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
    if (sequence.empty() || out.empty()) {
      usage(stderr);
      return 2;
    }
    if (format != "jpg" && format != "avi") throw std::invalid_argument("--format must be jpg or avi");
    Scene scene(make_sequence(sequence, options));
    write_sequence(scene, out, format == "avi" ? OutputFormat::avi : OutputFormat::jpg);
    std::printf("arwk-scene: wrote %d frames of '%s' to %s\n", scene.frame_count(), sequence.c_str(), out.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arwk-scene: %s\n", e.what());
    return 2;
  }
}
