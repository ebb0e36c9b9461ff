// Fuzz target of the engine call (arwk_call): requests built from the input on rendered
// board frames, so that calibrate, arm and detect reach their deep paths, and plain request
// texts mutated byte by byte. Image pointers always lie inside buffers this target owns;
// sizes and lengths are free to disagree with them. Every reply must be JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "brisk_core.h"
#include "engine/clock.h"
#include "fuzz_frames.h"

namespace {

using arwk_fuzz::json;
using arwk_fuzz::raw_number;

const char* const kCommands[] = {"warm", "scope", "decision_timeout", "calibrate", "confirm_empty",
                                 "restart_empty_begin", "restart_empty_check", "startup_check",
                                 "calibration_empty_check", "arm", "adopt", "detect", "transient_probe",
                                 "motion_bouncer", ""};

const char* const kKeys[] = {
    "K", "board_radius_mm", "bridged_gap_px", "calibration", "calibrations", "camera_models", "candidates",
    "captured", "click_px", "dart_3d", "empty_confirmed", "entry", "epoch", "field", "hand_seen", "ignore_surround",
    "initial", "landmarks", "level", "miss_radius_mm", "miss_requires_strong", "new_dart_scale", "observations",
    "overruled", "point", "prior", "reason", "ring_radii", "scores", "shaft_min_mm", "share", "status", "time",
    "times", "tip_geometry", "uncertainty_mm", "unchanged", "up_deg", "voters"};

const char* const kRawNumbers[] = {"1e999", "-1e999", "1e308", "-1e308", "4.9e-324", "-0", "0.0", "1e-400",
                                   "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                                   "9223372036854775807", "2147483648", "-2147483649", "4294967297", "8193",
                                   "1e20", "-1"};

const char* const kStrings[] = {"", "T20", "S20", "D20", "MISS", "BULL", "25", "strong", "weak", "hint",
                                "\xff\xfe", "NaN", "detect", "arm"};

// The frames a built input uses: the small ones mostly, the full-size ones (where calibration
// succeeds and the dart is found, at many times the cost) for one input in eight.
struct FrameSet {
  const cv::Mat *mono_empty, *mono_dart;
  cv::Matx33d mono_h;
  cv::Point2d mono_bull;
  const std::array<cv::Mat, 3>*three_empty, *three_dart;
  const std::array<cv::Matx33d, 3>* three_h;
};

FrameSet frame_set(bool full) {
  const arwk_fuzz::Frames& f = arwk_fuzz::frames();
  if (full) return {&f.mono_empty, &f.mono_dart, f.mono_h, f.mono_bull, &f.three_empty, &f.three_dart, &f.three_h};
  return {&f.mono_small_empty, &f.mono_small_dart, f.mono_small_h, f.mono_small_bull,
          &f.three_small_empty, &f.three_small_dart, &f.three_small_h};
}

std::string short_string(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kStrings[in.ConsumeIntegralInRange<size_t>(0, std::size(kStrings) - 1)];
  return in.ConsumeRandomLengthString(16);
}

json any_value(FuzzedDataProvider& in, int depth);

json number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return in.ConsumeIntegralInRange(-3, 400);
    case 1: return in.ConsumeFloatingPointInRange(-2000.0, 2000.0);
    case 2: return in.ConsumeIntegral<int64_t>();
    case 3: return in.ConsumeFloatingPoint<double>();
    default: return raw_number(kRawNumbers[in.ConsumeIntegralInRange<size_t>(0, std::size(kRawNumbers) - 1)]);
  }
}

json number_array(FuzzedDataProvider& in, size_t n) {
  json a = json::array();
  for (size_t i = 0; i < n; ++i) a.push_back(number(in));
  return a;
}

json any_value(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange(0, depth > 0 ? 7 : 4)) {
    case 0: return nullptr;
    case 1: return in.ConsumeBool();
    case 2: return number(in);
    case 3: return short_string(in);
    case 4: return number_array(in, in.ConsumeIntegralInRange<size_t>(0, 10));
    case 5: {
      json m = json::array();
      for (int i = 0; i < 3; ++i) m.push_back(number_array(in, 3));
      return m;
    }
    case 6: {
      json a = json::array();
      for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i) a.push_back(any_value(in, depth - 1));
      return a;
    }
    default: {
      json o = json::object();
      for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i)
        o[in.ConsumeBool() ? kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]
                           : in.ConsumeRandomLengthString(8)] = any_value(in, depth - 1);
      return o;
    }
  }
}

// A homography near the true one: exact, scaled, with one entry changed, or degenerate.
json homography_near(FuzzedDataProvider& in, const cv::Matx33d& truth) {
  cv::Matx33d h = truth;
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: break;
    case 1: h = h * in.ConsumeFloatingPointInRange(0.5, 2.0); break;
    case 2: h(in.ConsumeIntegralInRange(0, 2), in.ConsumeIntegralInRange(0, 2)) += in.ConsumeFloatingPointInRange(-50.0, 50.0); break;
    case 3: h = cv::Matx33d::zeros(); break;
    case 4: h(2, 2) = 0.0; h(2, 0) = in.ConsumeFloatingPointInRange(-1.0, 1.0); break;
    default: return any_value(in, 2);
  }
  return arwk_fuzz::rows_of(h);
}

// One "images" element for a frame: whole, turned on its side, a part of it, an odd
// length, a null pointer, odd JSON types, or a missing key.
json image_of(FuzzedDataProvider& in, const cv::Mat& m) {
  json d = arwk_fuzz::descriptor(m);
  const uint64_t bytes = m.total() * m.elemSize();
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: case 1: case 2: break;
    case 3: d["width"] = m.rows; d["height"] = m.cols; break;
    case 4: {
      const int w = in.ConsumeIntegralInRange(1, m.cols), h = in.ConsumeIntegralInRange(1, m.rows);
      const uint64_t length = uint64_t(w) * h * 3;
      d["width"] = w;
      d["height"] = h;
      d["length"] = length;
      d["pointer"] = reinterpret_cast<uintptr_t>(m.data) + in.ConsumeIntegralInRange<uint64_t>(0, bytes - length);
      break;
    }
    case 5: d["length"] = bytes + in.ConsumeIntegralInRange<int64_t>(-4, 4); break;
    case 6: d["pointer"] = in.ConsumeBool() ? json(0) : json(-1); break;
    case 7: d[in.PickValueInArray({"width", "height", "length", "pointer"})] = any_value(in, 1); break;
    case 8: d.erase(in.PickValueInArray({"width", "height", "length", "pointer"})); break;
    default: d["width"] = raw_number(in.PickValueInArray({"640.9", "1e999", "8193", "-0", "4294967937"})); break;
  }
  return d;
}

json images_of(FuzzedDataProvider& in, const FrameSet& fs, bool dart) {
  const arwk_fuzz::Frames& f = arwk_fuzz::frames();
  json images = json::array();
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: case 1: case 2:
      images.push_back(image_of(in, dart ? *fs.mono_dart : *fs.mono_empty));
      break;
    case 3: case 4:
      for (int c = 0; c < 3; ++c) images.push_back(image_of(in, dart ? (*fs.three_dart)[c] : (*fs.three_empty)[c]));
      break;
    case 5:
      for (int c = 0; c < 2; ++c) images.push_back(image_of(in, dart ? (*fs.three_dart)[c] : (*fs.three_empty)[c]));
      break;
    case 6: {
      const size_t n = in.ConsumeIntegralInRange<size_t>(0, 7);
      for (size_t i = 0; i < n; ++i) {
        const auto& b = f.small[in.ConsumeIntegralInRange<size_t>(0, f.small.size() - 1)];
        const int w = in.ConsumeIntegralInRange(1, 40), h = in.ConsumeIntegralInRange(1, 30);
        const uint64_t length = in.ConsumeBool() ? uint64_t(w) * h * 3 : in.ConsumeIntegral<uint32_t>();
        images.push_back({{"width", w}, {"height", h}, {"length", length}, {"pointer", reinterpret_cast<uintptr_t>(b.data())}});
      }
      break;
    }
    default:
      return any_value(in, 1);
  }
  return images;
}

json request_for(FuzzedDataProvider& in, const FrameSet& f, const std::string& command, bool dart) {
  json r = json::object();
  r["command"] = command;
  r["images"] = images_of(in, f, dart);
  const bool three = r["images"].is_array() && r["images"].size() >= 2;
  if (command == "calibrate") {
    if (in.ConsumeBool())
      r["click_px"] = json::array({f.mono_bull.x + in.ConsumeFloatingPointInRange(-30.0, 30.0),
                                   f.mono_bull.y + in.ConsumeFloatingPointInRange(-30.0, 30.0)});
    if (in.ConsumeBool()) r["prior"] = homography_near(in, f.mono_h);
    if (in.ConsumeBool()) r["up_deg"] = number(in);
    if (in.ConsumeProbability<float>() < 0.2f) r["initial"] = homography_near(in, f.mono_h);
    if (in.ConsumeProbability<float>() < 0.2f) {
      json lm = json::array();
      for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 12); i > 0; --i)
        lm.push_back({f.mono_bull.x + in.ConsumeFloatingPointInRange(-150.0, 150.0),
                      f.mono_bull.y + in.ConsumeFloatingPointInRange(-100.0, 100.0)});
      r["landmarks"] = lm;
    }
  } else if (command == "arm" || command == "confirm_empty" || command == "restart_empty_begin") {
    if (three) {
      json cs = json::array();
      for (int c = 0; c < 3; ++c) cs.push_back(homography_near(in, (*f.three_h)[c]));
      r["calibrations"] = cs;
    } else {
      r["calibration"] = homography_near(in, f.mono_h);
    }
    if (in.ConsumeBool()) r["miss_radius_mm"] = number(in);
    if (in.ConsumeBool()) r["tip_geometry"] = in.ConsumeBool();
    if (in.ConsumeBool()) r["ring_radii"] = number_array(in, in.ConsumeBool() ? 6 : in.ConsumeIntegralInRange<size_t>(0, 8));
    if (in.ConsumeBool()) r["empty_confirmed"] = in.ConsumeBool();
    if (in.ConsumeBool()) r["times"] = number_array(in, in.ConsumeIntegralInRange<size_t>(0, 4));
  } else {
    if (in.ConsumeBool()) r["time"] = in.ConsumeBool() ? json(in.ConsumeFloatingPointInRange(0.0, 100.0)) : number(in);
    if (in.ConsumeBool()) {
      const double t = in.ConsumeFloatingPointInRange(0.0, 100.0);
      r["times"] = json::array({t, t, t});
    }
    if (in.ConsumeBool()) r["hand_seen"] = in.ConsumeBool();
    if (command == "adopt" && in.ConsumeBool()) r["point"] = number_array(in, 2);
  }
  // Any key with any value, over the plausible ones too.
  for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i)
    r[kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]] = any_value(in, 2);
  if (in.ConsumeProbability<float>() < 0.05f) r.erase(in.PickValueInArray({"command", "images"}));
  return r;
}

// As the engine reads a length or an address: fractions cut off, negative integers wrapped.
bool buffer_number(const json& v, uint64_t& out) {
  if (v.is_number_float()) {
    const double t = std::trunc(v.get<double>());
    if (!(t >= 0.0 && t < 18446744073709551616.0)) return false;
    out = static_cast<uint64_t>(t);
    return true;
  }
  if (v.is_number_unsigned()) out = v.get<uint64_t>();
  else if (v.is_number_integer()) out = static_cast<uint64_t>(v.get<int64_t>());
  else return false;
  return true;
}

// Whether the engine could read pixels outside our buffers: it takes an image whose
// sides are in range, whose length matches them and whose pointer is not null, as given.
bool reads_outside(const std::string& text) {
  const json request = json::parse(text, nullptr, false, false);
  if (request.is_discarded() || !request.is_object()) return false;
  const auto images = request.find("images");
  if (images == request.end() || !images->is_array()) return false;
  for (const json& d : *images) {
    try {
      const double w = std::trunc(d.at("width").get<double>()), h = std::trunc(d.at("height").get<double>());
      if (!(w >= 1.0 && w <= 8192.0 && h >= 1.0 && h <= 8192.0)) continue;
      uint64_t length = 0, pointer = 0;
      if (!buffer_number(d.at("length"), length) || length != uint64_t(w) * uint64_t(h) * 3u) continue;
      if (!buffer_number(d.at("pointer"), pointer)) continue;
      if (pointer != 0 && !arwk_fuzz::owned_range(pointer, length)) return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void call_checked(ArwkEngine* engine, const std::string& text) {
  static const bool timed = std::getenv("ARWK_FUZZ_TIME") != nullptr;
  // The request texts, for turning an input into a text seed.
  if (std::getenv("ARWK_FUZZ_PRINT_REQUESTS") != nullptr) std::fprintf(stderr, "request: %s\n", text.c_str());
  const double start = timed ? cpu_ms() : 0.0;
  const char* reply = arwk_call(engine, text.c_str());
  if (timed) std::fprintf(stderr, "call %.1f ms cpu: %.60s\n", cpu_ms() - start, reply);
  if (reply == nullptr || json::parse(reply, nullptr, false).is_discarded()) {
    std::fprintf(stderr, "reply is not JSON: %s\nrequest: %s\n", reply ? reply : "(null)", text.c_str());
    std::abort();
  }
}

// Request text with PTR0..PTR8 standing for the frames' addresses.
std::string with_pointers(std::string text) {
  const arwk_fuzz::Frames& f = arwk_fuzz::frames();
  const cv::Mat* mats[] = {&f.mono_empty, &f.mono_dart, &f.three_empty[0], &f.three_empty[1], &f.three_empty[2],
                           &f.three_dart[0], &f.three_dart[1], &f.three_dart[2]};
  for (size_t i = 0; i <= std::size(mats); ++i) {
    const std::string token = "PTR" + std::to_string(i);
    const std::string value = std::to_string(i < std::size(mats) ? reinterpret_cast<uintptr_t>(mats[i]->data)
                                                                  : reinterpret_cast<uintptr_t>(f.small.back().data()));
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
      text.replace(at, token.size(), value);
  }
  return text;
}

// The engine's clock (the time of a request without one, stage timings) moves a fixed step
// per reading and starts afresh with every input: an input runs alike in every build and at
// any load. On the real clock a detect without a time took it from the pace of the calls,
// some 90 ms apart under the sanitizers and a few in the coverage build, and a change is
// judged only once it has stood still for 0.15 s.
constexpr double kClockStepS = 0.01;
std::atomic<long> g_clock_reads{0};
double engine_clock() { return 100.0 + kClockStepS * static_cast<double>(g_clock_reads.fetch_add(1)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arwk::set_steady_clock_for_test(engine_clock);
  const arwk_fuzz::Frames& f = arwk_fuzz::frames();
  // The frames' truth, for writing seed requests by hand.
  if (std::getenv("ARWK_FUZZ_PRINT_TRUTH") != nullptr) {
    json truth{{"mono_h", arwk_fuzz::rows_of(f.mono_h)}, {"mono_bull", {f.mono_bull.x, f.mono_bull.y}}};
    for (int c = 0; c < 3; ++c) truth["three_h"].push_back(arwk_fuzz::rows_of(f.three_h[c]));
    std::printf("%s\n", truth.dump().c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_clock_reads = 0;
  ArwkEngine* engine = arwk_create();
  if (data[0] == 'T' || data[0] == '{') {
    // A request text, or several on lines of their own, on one engine.
    std::string text(reinterpret_cast<const char*>(data) + (data[0] == 'T' ? 1 : 0), size - (data[0] == 'T' ? 1 : 0));
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(with_pointers(text.substr(at, end - at)));
      at = end + 1;
    }
    bool safe = true;
    for (const std::string& line : lines) safe = safe && !reads_outside(line);
    if (!safe) {
      arwk_destroy(engine);
      return -1;
    }
    for (const std::string& line : lines) call_checked(engine, line);
  } else {
    // A sequence of up to five built requests on one engine; later ones see the dart.
    FuzzedDataProvider in(data + 1, size - 1);
    const int calls = 1 + data[0] % 5;
    const FrameSet frames = frame_set((data[0] / 5) % 8 == 0);
    for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
      std::string command = in.ConsumeProbability<float>() < 0.05f
                                ? in.ConsumeRandomLengthString(12)
                                : kCommands[in.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)];
      const std::string text = arwk_fuzz::dump_request(request_for(in, frames, command, i > 0));
      if (reads_outside(text)) continue;
      call_checked(engine, text);
    }
    // What the engine holds, copied out into buffers of right and wrong sizes.
    if (in.ConsumeProbability<float>() < 0.2f) {
      const arwk_fuzz::Frames& f = arwk_fuzz::frames();
      std::vector<uint8_t> out(f.mono_dart.total() * 3);
      const uint64_t sizes[] = {f.three_dart[0].total() * 3, f.three_dart[0].total(), 1};
      arwk_copy(engine, in.ConsumeIntegralInRange(-1, 3), in.ConsumeIntegralInRange(-1, 4), out.data(),
                in.PickValueInArray(sizes));
    }
    // The direct change mask on grey views of the two frames.
    if (in.ConsumeProbability<float>() < 0.2f) {
      const arwk_fuzz::Frames& f = arwk_fuzz::frames();
      const int bytes = static_cast<int>(f.mono_dart.total() * 3);
      const int w = in.ConsumeIntegralInRange(1, 1024), h = in.ConsumeIntegralInRange(1, 400);
      const int before_stride = in.ConsumeIntegralInRange(0, 2048), after_stride = in.ConsumeIntegralInRange(0, 2048);
      const auto fits = [&](int stride) { return int64_t(std::max(stride, w)) * (h - 1) + w <= bytes; };
      if (fits(before_stride) && fits(after_stride)) {
        std::vector<uint8_t> mask(size_t(w) * h);
        arwk_direct_mask(f.mono_empty.data, f.mono_dart.data, mask.data(), w, h, before_stride, after_stride);
      }
    }
  }
  arwk_call(engine, nullptr);
  arwk_destroy(engine);
  return 0;
}
