// Fuzz target of the session interface (arwks_*): sequences of calls built from the input on
// one session or two. Test sources are rendered board frames (an image folder and a short
// video); device opens get a fake camera with fake controls. A second thread calls the
// session while the first does (the interface allows any overlap but destroy), and the
// session clock runs fast and can jump, so that opens time out while their thread is
// still inside the device and destroy meets them there. Every text reply must be JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "brisk_core.h"
#include "camera/capture.h"
#include "camera/fake_controls.h"
#include "engine/clock.h"
#include "fuzz_frames.h"
#include "scene/scene.h"

namespace {

using arwk_fuzz::json;
namespace fs = std::filesystem;

constexpr double kClockRate = 30.0;  // session seconds per real second

// The session clock: kClockRate times real time plus the jumps the input asks for.
std::atomic<double> g_clock_jump{0.0};
const auto g_clock_origin = std::chrono::steady_clock::now();
// 100 ms of real time are 3 session seconds. The jumps are only ever positive and are not reset
// between inputs, so the clock does not run backwards from one input to the next.
double fuzz_clock() {
  return 1000.0 + kClockRate * std::chrono::duration<double>(std::chrono::steady_clock::now() - g_clock_origin).count() +
         g_clock_jump.load();
}

struct Sources {
  std::vector<std::string> images;
  std::string video, folder, text_file, missing;
  std::string tall, wide;  // images far taller and far wider than usual frames
  cv::Matx33d h;  // board to pixels of the source frames
  cv::Mat frame;
};
Sources* g_sources = nullptr;

// A device open that hangs until released (or a real-time limit) before it hands back a camera.
std::mutex g_hang_mutex;
std::condition_variable g_hang_cv;
bool g_hang_next = false;
bool g_hang_released = false;
// Capture threads still running, a timed-out open's thread left behind among them.
std::atomic<int> g_capture_threads{0};

// Counts the thread before it is started, so the wait at the end of an input cannot miss one that
// has not begun to run. The count drops only after capture_thread_main has returned.
std::thread counted_capture_thread(arwk::CaptureJob job) {
  ++g_capture_threads;
  return std::thread([job = std::move(job)]() mutable {
    arwk::capture_thread_main(std::move(job));
    --g_capture_threads;
  });
}

// A camera that delivers the one rendered source frame at the set rate. A dark one opens normally
// but yields no frames, and some of its controls fail.
class FakeCamera final : public arwk::LiveCapture {
 public:
  explicit FakeCamera(bool dark) : dark_(dark) {}
  bool is_open() const override { return true; }
  bool set(int property, double value) override {
    // Rates outside the open range 0 to 1000 are ignored though the call still reports success;
    // fps_ therefore stays positive, which the division in read() needs.
    if (property == cv::CAP_PROP_FPS && value > 0.0 && value < 1000.0) fps_ = value;
    return property != cv::CAP_PROP_ZOOM;
  }
  double get(int property) const override {
    if (property == cv::CAP_PROP_FPS) return fps_;
    if (property == cv::CAP_PROP_FRAME_WIDTH) return g_sources->frame.cols;
    if (property == cv::CAP_PROP_FRAME_HEIGHT) return g_sources->frame.rows;
    if (property == cv::CAP_PROP_FOURCC) return cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    return 0.0;
  }
  bool read(cv::Mat& frame) override {
    // The pace is scaled to the session clock: at 30 frames a second the sleep is 1/900 s, about
    // 1.1 ms of real time.
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / fps_ / kClockRate));
    if (dark_) return false;
    // Assigning a Mat shares the pixels, so each frame handed out refers to the same source
    // buffer.
    frame = g_sources->frame;
    return true;
  }
  std::string backend_name() const override { return "V4L2"; }
  bool open_controls(arwk::CameraDevice& device) override {
    auto controls = std::make_unique<arwk::FakeControls>();
    controls->add("exposure", -13, -1, -6, true, true);
    // With a dark camera three different operations fail, each on its own control: setting white
    // balance, reading focus and querying the range of brightness. The flags have to be set before
    // the controls are moved into the device.
    controls->add("white_balance", 2800, 6500, 4600, true, false).fail_set = dark_;
    controls->add("focus", 0, 250, 0, true, true).fail_get = dark_;
    controls->add("zoom", 100, 500, 100, false);
    controls->add("brightness", -64, 64, 0, false).fail_range = dark_;
    device.backend = std::move(controls);
    return true;
  }

 private:
  bool dark_;
  double fps_ = 30.0;
};

// Stands in for opening a device by index: 7 finds no camera, 3 gives a dark one, any other index
// a working one. It runs on the capture thread, so a hang here leaves that thread inside the
// device.
std::unique_ptr<arwk::LiveCapture> open_fake(int index) {
  std::unique_lock<std::mutex> lock(g_hang_mutex);
  if (g_hang_next) {
    // Taking the request before waiting makes just one open hang. The wait gives up the mutex,
    // which lets hanging_open set the release flag, and the 400 ms limit ends it even without a
    // release.
    g_hang_next = false;
    g_hang_cv.wait_for(lock, std::chrono::milliseconds(400), [] { return g_hang_released; });
  }
  if (index == 7) return nullptr;
  return std::make_unique<FakeCamera>(index == 3);
}

// Writes the files that open requests name and keeps the matching homography and frame. It has to
// run before any input, since the request builders and FakeCamera read g_sources without a check.
void write_sources() {
  namespace sc = arwk::scene;
  auto* s = new Sources();
  const fs::path dir = arwk_fuzz::work_dir();
  // The dart lands in frame 2 of 4, so a played source shows the empty board first and then the
  // dart; the frame kept below for the fake camera already has it.
  const sc::Scene scene(arwk_fuzz::one_dart_scene("fuzz_session", {320, 180}, 2, 4));
  sc::write_sequence(scene, (dir / "images").string(), sc::OutputFormat::jpg);
  sc::write_sequence(scene, (dir / "video").string(), sc::OutputFormat::avi);
  for (const auto& e : fs::directory_iterator(dir / "images"))
    if (e.path().extension() == ".jpg") s->images.push_back(e.path().string());
  // A directory is listed in no particular order, while the image list has to play in the order of
  // its file names.
  std::sort(s->images.begin(), s->images.end());
  for (const auto& e : fs::directory_iterator(dir / "video"))
    if (e.path().extension() == ".avi") s->video = e.path().string();
  s->folder = (dir / "images").string();
  s->text_file = (dir / "images" / "truth.json").string();
  // This path is never written, so that opens can name a file that does not exist.
  s->missing = (dir / "missing.jpg").string();
  s->tall = (dir / "tall.png").string();
  s->wide = (dir / "wide.png").string();
  cv::imwrite(s->tall, cv::Mat(4096, 1, CV_8UC3, cv::Scalar::all(90)));
  cv::imwrite(s->wide, cv::Mat(1, 4096, CV_8UC3, cv::Scalar::all(90)));
  s->h = scene.homography(0, 0);
  s->frame = scene.render(2, 0);
  g_sources = s;
}

// Aborts on a missing or malformed reply and otherwise frees the text. The caller must be done
// with the text before the call; the polling functions classify an event first for that reason.
void check_text(const char* what, char* text, bool may_be_null) {
  if (text == nullptr) {
    if (may_be_null) return;
    std::fprintf(stderr, "%s: no reply\n", what);
    std::abort();
  }
  if (json::parse(text, nullptr, false).is_discarded()) {
    std::fprintf(stderr, "%s: reply is not JSON: %s\n", what, text);
    std::abort();
  }
  arwks_free(text);
}

// ------------------------------------------------------------------ values

const char* const kRawNumbers[] = {"1e999", "-1e999", "-0", "1e308", "18446744073709551616", "-9223372036854775808",
                                   "4294967297", "8193", "1e-400", "0.0001"};

json number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return in.ConsumeIntegralInRange(-2, 300);
    case 1: return in.ConsumeFloatingPointInRange(-100.0, 1000.0);
    case 2: return in.ConsumeIntegral<int64_t>();
    case 3: return in.ConsumeFloatingPoint<double>();
    // These numbers go in as marked strings and become bare text only in dump_request, so a
    // request built here must be written out through text_of.
    default: return arwk_fuzz::raw_number(in.PickValueInArray(kRawNumbers));
  }
}

// A JSON value of nearly any shape. Each nested level passes depth - 1, and at depth 0 the range
// stops at case 4, which leaves out the two recursive cases and so ends the recursion.
json odd(FuzzedDataProvider& in, int depth = 1) {
  switch (in.ConsumeIntegralInRange(0, depth > 0 ? 6 : 4)) {
    case 0: return nullptr;
    case 1: return in.ConsumeBool();
    case 2: return number(in);
    case 3: return in.ConsumeRandomLengthString(12);
    case 4: return json::array({number(in), number(in)});
    case 5: {
      json a = json::array();
      for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 3); i > 0; --i) a.push_back(odd(in, depth - 1));
      return a;
    }
    default: {
      json o = json::object();
      for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 3); i > 0; --i)
        o[in.PickValueInArray({"x", "y", "value", "auto", "h", "text", "color", "data"})] = odd(in, depth - 1);
      return o;
    }
  }
}

// A value for a key: mostly one that makes sense, sometimes anything.
json sensible_or_odd(FuzzedDataProvider& in, json sensible) {
  // The sensible value is an argument and so is built before this draw: it uses up input bytes
  // even when an odd value replaces it.
  return in.ConsumeProbability<float>() < 0.8f ? std::move(sensible) : odd(in);
}

// The true board homography in two cases of five, otherwise a scaled one, a degenerate one or an
// odd value. Scaling by a nonzero factor, negative ones included, still describes the same
// mapping, as homogeneous coordinates ignore it.
json homography(FuzzedDataProvider& in) {
  cv::Matx33d h = g_sources->h;
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: case 1: return arwk_fuzz::rows_of(h);
    case 2: h = h * in.ConsumeFloatingPointInRange(-3.0, 3.0); return arwk_fuzz::rows_of(h);
    // With a zero third row the divisor is 0 for every board point, so no point has a finite
    // image.
    case 3: h(2, 2) = 0.0; h(2, 0) = 0.0; h(2, 1) = 0.0; return arwk_fuzz::rows_of(h);
    default: return odd(in);
  }
}

// Picks one kind of source, then sprinkles options over it. Two cases in six use the image list,
// two a file and two a device index.
json open_request(FuzzedDataProvider& in) {
  // Ten frames a second unless the input sets a rate: the frames come kClockRate times as often
  // in real time, and each costs a copy or two under the sanitizers.
  json r{{"op", "open"}, {"fps", 10}};
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: case 1: {
      json paths = json(g_sources->images);
      if (in.ConsumeBool()) paths.push_back(in.PickValueInArray({g_sources->missing, g_sources->folder, g_sources->text_file,
                                                                 g_sources->tall, g_sources->wide}));
      // Drops the good images, leaving a list in which no entry exists. The odd value of the next
      // line may still be appended to it.
      if (in.ConsumeProbability<float>() < 0.1f) paths = json::array({g_sources->missing});
      if (in.ConsumeProbability<float>() < 0.1f) paths.push_back(odd(in));
      r["images"] = paths;
      break;
    }
    case 2: r["file"] = g_sources->video; break;
    case 3: r["file"] = in.ConsumeBool() ? json(in.PickValueInArray({g_sources->missing, g_sources->text_file, g_sources->folder, g_sources->images[0]})) : odd(in); break;
    // The range takes in the indices that open_fake treats specially, 3 and 7, and the negative
    // index -1.
    default: r["index"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-1, 8)); break;
  }
  // The same option can be drawn more than once; the last value then wins, so six rounds may set
  // fewer than six keys.
  for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 6); i > 0; --i) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0: r["fps"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-1, 240)); break;
      case 1: r["hold_s"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-1.0, 2.0)); break;
      case 2: r["loop"] = sensible_or_odd(in, in.ConsumeBool()); break;
      case 3: r["rotation"] = sensible_or_odd(in, in.PickValueInArray({0, 90, 180, 270, -90, 45})); break;
      case 4: r["digital_zoom"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-1.0, 8.0)); break;
      case 5: r["denoise"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-1, 12)); break;
      case 6: r["width"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-1, 2000)); break;
      case 7: r["height"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-1, 2000)); break;
      case 8: r["stall_after_s"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-1.0, 3.0)); break;
      case 9: r["min_fps"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(0.0, 100.0)); break;
      case 10: r["backend"] = sensible_or_odd(in, in.PickValueInArray({"dshow", "msmf", "v4l2"})); break;
      default: r["mjpg"] = sensible_or_odd(in, in.ConsumeBool()); break;
    }
  }
  return r;
}

json property_request(FuzzedDataProvider& in) {
  // Listing "set" twice gives it two chances in six, as it is the one operation here that carries
  // properties.
  json r{{"op", in.PickValueInArray({"info", "set", "set", "lock", "unlock", "zoom"})}};
  if (r["op"] == "set") {
    json props = json::object();
    for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i) {
      const char* key = in.PickValueInArray({"denoise", "digital_zoom", "exposure", "white_balance", "focus", "zoom",
                                             "brightness", "gain", "pan", "nothing"});
      switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: props[key] = number(in); break;
        case 1: props[key] = in.ConsumeBool(); break;
        // The object form gives value and auto mode together, where the two cases above send a
        // bare number or a bare flag.
        case 2: props[key] = {{"value", number(in)}, {"auto", in.ConsumeBool()}}; break;
        default: props[key] = odd(in); break;
      }
    }
    r["props"] = in.ConsumeProbability<float>() < 0.9f ? props : odd(in);
  }
  return r;
}

// Builds the request for a preview or, with jpeg set, for a JPEG. The flag only swaps the names of
// the two size keys; the other options are drawn alike for both.
json overlay_request(FuzzedDataProvider& in, bool jpeg) {
  json r = json::object();
  if (in.ConsumeBool()) r["view"] = sensible_or_odd(in, in.PickValueInArray({"camera", "board"}));
  if (in.ConsumeBool()) r["h"] = homography(in);
  for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: r[jpeg ? "size" : "max_w"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-10, 2000)); break;
      case 1: r[jpeg ? "max_width" : "max_h"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-10, 2000)); break;
      case 2: r["radius_mm"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-10.0, 400.0)); break;
      case 3: r["rings"] = sensible_or_odd(in, in.ConsumeBool()); break;
      case 4: r["quality"] = sensible_or_odd(in, in.ConsumeIntegralInRange(-5, 120)); break;
      case 5: r["frame"] = sensible_or_odd(in, in.ConsumeIntegralInRange(0, 40)); break;
      // Takes draws 6 and 7, so marks come up twice as often as any other option. The colours mix
      // well-formed ones with one that is a digit short and one with letters that are not
      // hexadecimal.
      default: {
        json marks = json::array();
        for (size_t k = in.ConsumeIntegralInRange<size_t>(0, 3); k > 0; --k)
          marks.push_back(sensible_or_odd(in, json{{"x", in.ConsumeFloatingPointInRange(-200.0, 200.0)},
                                                   {"y", in.ConsumeFloatingPointInRange(-200.0, 200.0)},
                                                   {"color", in.PickValueInArray({"#ff0000", "#12345", "#gg0000", "#00ff00"})},
                                                   {"text", in.ConsumeRandomLengthString(6)}}));
        r["marks"] = marks;
        break;
      }
    }
  }
  return r;
}

json session_command(FuzzedDataProvider& in) {
  const char* cmd = in.PickValueInArray({"calibrate", "calibrate_up", "calibrate_prior", "arm", "disarm", "adopt",
                                         "diagnostics", "detect", ""});
  json c{{"cmd", cmd}};
  if (in.ConsumeBool()) c["tag"] = odd(in);
  // The board's origin maps to the third column of the homography, so dividing its first two
  // entries by the last gives the bull in pixels. Clicks are drawn within 20 pixels of it on each
  // axis.
  const cv::Point2d bull = cv::Point2d(g_sources->h(0, 2) / g_sources->h(2, 2), g_sources->h(1, 2) / g_sources->h(2, 2));
  for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: c["x"] = sensible_or_odd(in, bull.x + in.ConsumeFloatingPointInRange(-20.0, 20.0)); break;
      case 1: c["y"] = sensible_or_odd(in, bull.y + in.ConsumeFloatingPointInRange(-20.0, 20.0)); break;
      case 2: c["up_deg"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-360.0, 360.0)); break;
      case 3: c["prior"] = homography(in); break;
      case 4: c["h"] = homography(in); break;
      case 5: {
        json o = json::object();
        for (size_t k = in.ConsumeIntegralInRange<size_t>(0, 3); k > 0; --k)
          o[in.PickValueInArray({"miss_radius_mm", "shaft_min_mm", "miss_requires_strong", "tip_geometry", "fps"})] = odd(in);
        c["options"] = sensible_or_odd(in, o);
        break;
      }
      case 6: c["field"] = sensible_or_odd(in, in.PickValueInArray({"T20", "S5", "MISS", "BULL", ""})); break;
      default: c[in.PickValueInArray({"level", "on"})] = sensible_or_odd(in, in.PickValueInArray({"strong", "weak"})); break;
    }
  }
  return c;
}

// Turns a request into the text that is sent. The result need not be valid JSON, so callers that
// count commands must test the text and not the request.
std::string text_of(FuzzedDataProvider& in, const json& request) {
  // Now and then the request's text cut short, or bytes of the input instead.
  if (in.ConsumeProbability<float>() < 0.05f) return in.ConsumeRandomLengthString(64);
  std::string text = arwk_fuzz::dump_request(request);
  if (in.ConsumeProbability<float>() < 0.05f) text.resize(in.ConsumeIntegralInRange<size_t>(0, text.size()));
  return text;
}

// ------------------------------------------------------------------ calls

void camera_call(ArwkSession* s, const std::string& text) { check_text("arwks_camera", arwks_camera(s, text.c_str()), false); }

// Whether a polled event answers a command (neither a step nor a camera event).
bool is_answer(const char* event) {
  const json parsed = json::parse(event, nullptr, false);
  // A reply that is no object, or has no type, gets an empty type and so counts as an answer;
  // check_text then still judges whether it is JSON.
  const std::string type = parsed.is_object() ? parsed.value("type", std::string()) : std::string();
  return type != "step" && type != "camera";
}

// `pending` counts the commands queued on the session and not yet answered.
void drain(ArwkSession* s, int limit, int& pending) {
  for (int i = 0; i < limit; ++i) {
    char* event = arwks_poll(s);
    if (event == nullptr) return;
    // Stops at zero, so an event that matches no counted command cannot push the count below it.
    if (is_answer(event)) pending = std::max(0, pending - 1);
    check_text("arwks_poll", event, false);
  }
}

// Polls until the answers to the queued commands are in or the real-time limit passes:
// queued commands run on the worker, and a destroy drops what is queued. With nothing
// queued, a tenth of the limit still lets frames pass through the detect step.
void await_answer(ArwkSession* s, int limit_ms, int& pending) {
  // A limit drawn from 50 to 1500 ms thus becomes 5 to 150 ms when no answer is due.
  if (pending == 0) limit_ms /= 10;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    char* event = arwks_poll(s);
    if (event == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Has to come before check_text, which frees the event.
    const bool answer = is_answer(event);
    check_text("arwks_poll", event, false);
    // With nothing pending the count goes negative here and is put back to 0, so the first
    // answer-like event ends the wait as well.
    if (answer && --pending <= 0) {
      pending = 0;
      return;
    }
  }
}

// Asks for a preview into a buffer of exactly the given capacity, so that a write past its end
// leaves the heap block. A reply of 1 means that a picture was written, and its size must then fit
// at four bytes a pixel.
void preview_call(ArwkSession* s, const std::string& text, size_t capacity, bool null_pixels) {
  std::vector<uint8_t> pixels(capacity);
  uint32_t w = 0, h = 0;
  uint64_t number = 0;
  const int wrote = arwks_preview(s, text.c_str(), null_pixels ? nullptr : pixels.data(), capacity, &w, &h, &number);
  // Widening first keeps the product from wrapping at 32 bits. A picture of 160 by 90 needs 57600
  // bytes.
  if (wrote == 1 && uint64_t(w) * h * 4 > capacity) {
    std::fprintf(stderr, "preview says %ux%u into %zu bytes\n", w, h, capacity);
    std::abort();
  }
}

void jpeg_call(ArwkSession* s, const std::string& text) {
  // Starts at 1 so that a null reply proves something: the call itself must have set the length to
  // 0.
  uint64_t length = 1;
  uint8_t* bytes = arwks_jpeg(s, text.c_str(), &length);
  // A JPEG begins with the bytes FF D8 and closes with a two-byte end marker, hence at least four
  // bytes.
  if (bytes != nullptr && (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)) {
    std::fprintf(stderr, "jpeg of %llu bytes is no JPEG\n", static_cast<unsigned long long>(length));
    std::abort();
  }
  if (bytes == nullptr && length != 0) std::abort();
  arwks_free(bytes);
}

// Readers on a second thread while the first thread goes on: poll, preview, JPEG, stats, age.
class Reader {
 public:
  // Runs the reading calls on a thread of its own until stop() or 2000 rounds. The thread keeps
  // the bare session pointer, so stop() must come before that session is destroyed.
  void start(ArwkSession* s) {
    // Joins an earlier thread first: assigning to a std::thread that is still joinable would end
    // the process. Only then may stop_ be cleared, or the old thread could miss its signal.
    stop();
    stop_ = false;
    thread_ = std::thread([this, s] {
      std::vector<uint8_t> pixels(320 * 180 * 4);
      uint32_t w, h;
      uint64_t n;
      for (int i = 0; !stop_.load() && i < 2000; ++i) {
        // Events taken here are freed without being counted, so answers can vanish from the first
        // thread's view; its pending count then stays too high and await_answer runs to its time
        // limit.
        check_text("arwks_poll", arwks_poll(s), true);
        arwks_preview(s, "{\"max_w\":160,\"max_h\":90}", pixels.data(), pixels.size(), &w, &h, &n);
        if (i % 4 == 0) arwks_free(arwks_jpeg(s, "{\"max_width\":160}", nullptr));
        if (i % 8 == 0) check_text("arwks_camera", arwks_camera(s, "{\"op\":\"stats\"}"), false);
        arwks_frame_age_ms(s);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // May be called repeatedly and without a running thread. When it returns, no call of this reader
  // is in progress on the session.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~Reader() { stop(); }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// An open whose device hangs: the clock jumps past the open wait and the close wait while
// the capture thread is still inside the device; the device lets go afterwards.
// True when the session was destroyed and made afresh.
bool hanging_open(ArwkSession* s, bool destroy_after, ArwkSession*& slot) {
  {
    // The hang is set up before the open is sent, because the capture thread may reach open_fake
    // at once.
    std::lock_guard<std::mutex> lock(g_hang_mutex);
    g_hang_next = true;
    g_hang_released = false;
  }
  // Needs its own thread, as the open below blocks this one. Three jumps of 15 add 45 session
  // seconds within some 12 ms, far less than the 400 ms for which the device can hang.
  std::thread jumper([] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      // Load and store are two steps, which is enough with a single writer: the jumper is joined
      // before hanging_open goes on, so two of them never run together.
      g_clock_jump.store(g_clock_jump.load() + 15.0);
    }
  });
  check_text("arwks_camera", arwks_camera(s, "{\"op\":\"open\",\"index\":1}"), false);
  jumper.join();
  // Destroys the session before the device is released below, so that destroy meets a capture
  // thread still inside the open. The caller's own pointer is dead after this; the slot holds the
  // new session.
  if (destroy_after) {
    arwks_destroy(s);
    slot = arwks_create();
  }
  {
    std::lock_guard<std::mutex> lock(g_hang_mutex);
    g_hang_released = true;
    // If the open never got as far as the device, the request would still stand and would hang
    // some later, ordinary open.
    g_hang_next = false;
  }
  g_hang_cv.notify_all();
  return destroy_after;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string data = arwk_fuzz::work_dir() + "/data";
  fs::create_directories(data);
  // The folders are set before the first arwks call of the process, so that what the library
  // stores by these variables goes to the work folder, which is removed at exit.
  setenv("ARWK_DATA_DIR", data.c_str(), 1);
  setenv("ARWK_DOCUMENTS_DIR", data.c_str(), 1);
  // Comes before the fake opener is installed, since the cameras it makes read the frame from
  // g_sources.
  write_sources();
  arwk::set_steady_clock_for_test(fuzz_clock);
  arwk::set_live_capture_opener_for_test(open_fake);
  arwk::set_capture_thread_starter_for_test(counted_capture_thread);
  check_text("arwks_info", arwks_info(), false);
  return 0;
}

// Plays up to 16 steps drawn from the input on one or two sessions, then tears everything down. A
// session is destroyed only after a reader on it has stopped, and its pending count goes back to 0
// whenever it is replaced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ArwkSession* sessions[2] = {arwks_create(), nullptr};
  int pending[2] = {0, 0};
  Reader reader;
  // Index of the session that the reader works on, or -1 when it is stopped.
  int reading = -1;
  const fs::path records = fs::path(arwk_fuzz::work_dir()) / "records";
  // Real milliseconds per step, for finding slow ones.
  static const bool timed = std::getenv("ARWK_FUZZ_TIME") != nullptr;
  auto mark = std::chrono::steady_clock::now();
  int kind = -1;
  const auto lap = [&](const char* what) {
    if (!timed) return;
    const auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "step %s %d: %.1f ms\n", what, kind, std::chrono::duration<double, std::milli>(now - mark).count());
    mark = now;
  };
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step, lap("")) {
    // The chance is drawn only while a second session exists, so the same bytes are read
    // differently before and after case 14 has made one.
    const int k = sessions[1] != nullptr && in.ConsumeProbability<float>() < 0.3f ? 1 : 0;
    ArwkSession* s = sessions[k];
    switch (kind = in.ConsumeIntegralInRange(0, 17)) {
      case 0: case 1: camera_call(s, text_of(in, open_request(in))); break;
      case 2: camera_call(s, "{\"op\":\"close\"}"); break;
      case 3: {
        json r{{"op", "stats"}};
        if (in.ConsumeBool()) r["h"] = homography(in);
        camera_call(s, text_of(in, r));
        break;
      }
      case 4: camera_call(s, text_of(in, property_request(in))); break;
      case 5: {
        // The sizes run from an empty buffer over exact fits for small pictures, such as 57600
        // bytes for 160 by 90, to one larger than the source frame needs.
        const size_t capacity = in.PickValueInArray<size_t>({0, 16 * 9 * 4, 160 * 90 * 4, 320 * 180 * 4, 1280 * 720 * 4});
        preview_call(s, text_of(in, overlay_request(in, false)), capacity, in.ConsumeProbability<float>() < 0.05f);
        break;
      }
      case 6: jpeg_call(s, text_of(in, overlay_request(in, true))); break;
      case 7: {
        json r{{"op", "record_start"}};
        switch (in.ConsumeIntegralInRange(0, 4)) {
          // Just four folder names, kept across inputs, so recordings often start in a folder that
          // has been used before.
          case 0: case 1: r["folder"] = (records / std::to_string(in.ConsumeIntegralInRange(0, 3))).string(); break;
          // A folder below a path that names a file, which cannot be created where that file
          // exists.
          case 2: r["folder"] = (fs::path(g_sources->text_file) / "below").string(); break;
          case 3: r["folder"] = ""; break;
          default: r["folder"] = odd(in); break;
        }
        if (in.ConsumeBool()) r["session"] = odd(in, 2);
        if (in.ConsumeBool()) r["fps"] = sensible_or_odd(in, in.ConsumeFloatingPointInRange(-1.0, 120.0));
        camera_call(s, text_of(in, r));
        break;
      }
      case 8: camera_call(s, "{\"op\":\"record_stop\"}"); break;
      case 9: {
        json r{{"op", "record_note"}};
        if (in.ConsumeBool()) r["kind"] = odd(in);
        if (in.ConsumeBool()) r["data"] = odd(in, 2);
        camera_call(s, text_of(in, r));
        break;
      }
      case 10: case 11: {
        const std::string text = text_of(in, session_command(in));
        arwks_command(s, text.c_str());
        // Only text that parses is counted as owing an answer, because text_of may have cut it
        // short or replaced it.
        if (json::accept(text)) ++pending[k];
        break;
      }
      case 12:
        if (in.ConsumeBool())
          drain(s, in.ConsumeIntegralInRange(1, 64), pending[k]);
        else
          await_answer(s, in.ConsumeIntegralInRange(50, 1500), pending[k]);
        break;
      case 13:
        // Up to 8 ms of real time, which is 0.24 s on the session clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 8)));
        break;
      case 14:
        // The second session: made, or ended with whatever it has open.
        if (reading == 1) reader.stop(), reading = -1;
        pending[1] = 0;
        if (sessions[1] == nullptr) {
          sessions[1] = arwks_create();
        } else {
          arwks_destroy(sessions[1]);
          sessions[1] = nullptr;
        }
        break;
      case 15:
        // Ends the session with whatever runs in it, and starts afresh.
        if (reading == k) reader.stop(), reading = -1;
        // The queue is not drained first, so commands may still be waiting or running when destroy
        // is called.
        arwks_destroy(s);
        sessions[k] = arwks_create();
        pending[k] = 0;
        break;
      case 16:
        // Acts as a switch: a running reader is stopped whichever session it is on, otherwise one
        // starts on the session drawn for this step.
        if (reading >= 0) {
          reader.stop();
          reading = -1;
        } else {
          reading = k;
          reader.start(s);
        }
        break;
      default: {
        if (in.ConsumeProbability<float>() < 0.1f) {
          if (reading == k) reader.stop(), reading = -1;
          // The call may put a new session into the slot and leave s dangling, so the step ends
          // right after it.
          if (hanging_open(s, in.ConsumeBool(), sessions[k])) pending[k] = 0;
          break;
        }
        // From here on, null handles, null texts and null output pointers. The camera calls must
        // answer even these with JSON, while for the others it is enough that they return.
        check_text("arwks_camera", arwks_camera(nullptr, "{\"op\":\"open\"}"), false);
        check_text("arwks_camera", arwks_camera(s, nullptr), false);
        arwks_command(s, nullptr);
        arwks_command(nullptr, "{\"cmd\":\"arm\"}");
        uint64_t n = 0;
        arwks_free(arwks_jpeg(s, nullptr, &n));
        arwks_preview(s, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        arwks_frame_age_ms(s);
        arwks_frame_age_ms(nullptr);
        arwks_poll(nullptr);
        break;
      }
    }
  }
  // The reader goes first: it would otherwise compete for the events drained next and then use a
  // session that is being destroyed.
  reader.stop();
  drain(sessions[0], 1000, pending[0]);
  arwks_destroy(sessions[0]);
  arwks_destroy(sessions[1]);
  lap("end");
  // Capture threads that a timed-out open left behind end before the next input, so that the
  // leak check after this one does not meet their objects in use.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool waited = false;
  // A hanging device lets go after 400 ms at the latest, so the ten seconds are a bound for
  // threads that do not finish, not the usual wait.
  while (g_capture_threads.load() > 0 && std::chrono::steady_clock::now() < until) {
    waited = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (waited) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the threads' own exit
  lap("threads");
  return 0;
}
