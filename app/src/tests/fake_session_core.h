/*
 * Feeds prepared replies to code that reaches the core through function pointers, and keeps what
 * was asked so that tests can inspect it. bind() clears the single shared instance and installs
 * static functions that find it through inst(), since plain function pointers carry no object. A
 * test then fills the public fields, runs the code under test and reads the records. One mutex
 * guards this state, and the condition variable serves both tests waiting for a request and an
 * open call held back by a test. Strings leave through text() and return through release(), with
 * live_strings as the balance.
 */
#pragma once
// An in-process stand-in for the detection core, bound as the process-wide core table:
// a scripted camera list, one reply per open attempt (one of them may be held back until
// the test releases it), camera controls with a brightness model for the statistics,
// queued events, a preview frame, and a record of every request in order.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_api.h"

namespace arwk::testing {

class FakeSessionCore {
 public:
  using json = nlohmann::json;

  // Resets under the lock before installing the table, so the code under test starts from the
  // defaults. Replies must be filled in after this call, because the reset wipes them.
  static FakeSessionCore& bind() {
    FakeSessionCore* f = &inst();
    {
      std::lock_guard<std::mutex> lock(f->mu);
      f->reset_locked();
    }
    core::CoreApi t;
    t.info = &info;
    t.list_cameras = &list_cameras;
    t.create = &create;
    t.destroy = &destroy;
    t.camera = &camera;
    t.command = &command;
    t.poll = &poll;
    t.preview = &preview;
    t.jpeg = &jpeg;
    t.frame_age_ms = &frame_age_ms;
    t.free = &release;
    core::bind_table_for_test(t);
    return *f;
  }

  std::mutex mu;
  std::condition_variable cv;
  json cameras = json::array();
  std::deque<json> open_replies;  // one per "open"; when empty: CAMERA_OPEN_FAILED
  // Counts from 1. opens is raised before the comparison, so the default 0 holds nothing back.
  int hold_open_number = 0;       // the n-th "open" waits for release_open()
  bool open_waiting = false, open_released = false;
  json controls;                  // the camera's controls; "set" changes values
  // Runs inside camera() with mu held, so it must work from its argument and not call ops() or
  // another method that locks.
  std::function<json(const json& controls)> stats_model;  // {"mean", "clipped"}; none: NO_CAMERA_FRAME
  std::vector<json> requests;     // every camera request, in order
  std::vector<json> commands;     // every session command, in order
  std::vector<json> previews;     // every preview request
  std::deque<std::string> events;
  std::map<std::string, json> replies;  // replies by "op" (record_start, record_stop, …)
  double age_ms = 20.0;
  std::uint32_t frame_w = 64, frame_h = 36;
  std::uint64_t frame_number = 1;
  int opens = 0, creates = 0, destroys = 0;
  long live_strings = 0;

  // The flag stays set until the next bind(), so a release that comes before the held open makes
  // that open pass without blocking.
  void release_open() {
    std::lock_guard<std::mutex> lock(mu);
    open_released = true;
    cv.notify_all();
  }
  // Returns false when the time runs out. open_waiting stays true after the release, so this tells
  // that the held open was reached, not that it is still blocked.
  bool wait_for_held_open(int timeout_ms = 5000) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return open_waiting; });
  }
  // Waits until pred holds under the lock (bounded).
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
    std::unique_lock<std::mutex> lock(mu);
    // pred runs with mu held and must read the fields directly; calling ops() or op_sequence() in
    // it would lock the mutex again. A waiting predicate is rechecked when camera() or
    // release_open() notifies, and once more at the time limit.
    return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
  }
  std::vector<json> ops(const std::string& op) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<json> out;
    for (const auto& r : requests)
      if (r.value("op", "") == op) out.push_back(r);
    return out;
  }
  std::vector<std::string> op_sequence() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.value("op", ""));
    return out;
  }

 private:
  // Expects mu to be held. live_strings keeps its value, since a string handed out before the
  // reset can still come back through release() and would push a zeroed count below 0.
  void reset_locked() {
    cameras = json::array();
    open_replies.clear();
    hold_open_number = 0;
    open_waiting = open_released = false;
    controls = json::object();
    stats_model = nullptr;
    requests.clear();
    commands.clear();
    previews.clear();
    events.clear();
    replies.clear();
    age_ms = 20.0;
    frame_w = 64;
    frame_h = 36;
    frame_number = 1;
    opens = creates = destroys = 0;
  }

  // Copies the terminator along with the text and counts the string as live. Expects mu to be
  // held.
  static char* text(FakeSessionCore& f, const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    ++f.live_strings;
    return p;
  }

  static FakeSessionCore& inst() {
    static FakeSessionCore* f = new FakeSessionCore;  // never destroyed: detached threads may still call
    return *f;
  }

  static char* info() {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    return text(f, R"({"core":"0.1.0","engine":{"name":"fake"},"opencv":"4.6.0"})");
  }
  static char* list_cameras() {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    return text(f, f.cameras.dump());
  }
  static ArwkSession* create() {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    ++f.creates;
    // A heap cell gives each session its own address; destroy() casts back to the same type before
    // deleting it.
    return reinterpret_cast<ArwkSession*>(new int(7));
  }
  static void destroy(ArwkSession* s) {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    ++f.destroys;
    delete reinterpret_cast<int*>(s);
  }
  static char* camera(ArwkSession*, const char* request) {
    auto& f = inst();
    json r = json::parse(request ? request : "{}", nullptr, false);
    // A failed parse or a non-object becomes {}, because value() throws on anything that is not an
    // object.
    if (!r.is_object()) r = json::object();
    std::unique_lock<std::mutex> lock(f.mu);
    // The request is recorded and announced before the reply is chosen, so a test can see an open
    // that is still being held back.
    f.requests.push_back(r);
    f.cv.notify_all();
    const std::string op = r.value("op", "");
    json reply;
    // A prepared reply goes before all built-in behaviour: an entry for "open" also skips the open
    // count and the hold, and one for "set" leaves controls unchanged.
    if (f.replies.count(op)) {
      reply = f.replies[op];
    } else if (op == "open") {
      ++f.opens;
      if (f.opens == f.hold_open_number) {
        f.open_waiting = true;
        f.cv.notify_all();
        // The wait gives up mu, so other calls go on while this open is blocked.
        f.cv.wait(lock, [&] { return f.open_released; });
      }
      if (f.open_replies.empty()) {
        reply = {{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}};
      } else {
        reply = f.open_replies.front();
        f.open_replies.pop_front();
      }
    } else if (op == "set") {
      // Changes a control that already exists and whose new entry is an object with "value":
      // {"gain":{"value":5}} takes effect if "gain" is known, {"gain":5} does not. The rest is
      // skipped without an error, and the reply shows the controls as they now stand.
      if (r.contains("props") && r["props"].is_object())
        for (const auto& [k, v] : r["props"].items())
          if (f.controls.contains(k) && v.is_object() && v.contains("value")) f.controls[k]["value"] = v["value"];
      reply = {{"ok", true}, {"controls", f.controls}};
    } else if (op == "lock" || op == "unlock") {
      reply = {{"ok", true}, {"controls", f.controls}};
    } else if (op == "stats") {
      // The model sees the controls as the latest "set" left them, which lets a test close the
      // loop between a setting and the measured brightness.
      if (f.stats_model) {
        reply = f.stats_model(f.controls);
        reply["ok"] = true;
        reply["frame"] = f.frame_number;
        reply["board"] = r.contains("h");
      } else {
        reply = {{"ok", false}, {"error", "NO_CAMERA_FRAME"}};
      }
    } else {
      reply = {{"ok", true}};
    }
    return text(f, reply.dump());
  }
  static void command(ArwkSession*, const char* c) {
    auto& f = inst();
    json j = json::parse(c ? c : "{}", nullptr, false);
    std::lock_guard<std::mutex> lock(f.mu);
    // Text that does not parse is kept as {}, so the number of records still equals the number of
    // calls.
    f.commands.push_back(j.is_discarded() ? json::object() : j);
  }
  static char* poll(ArwkSession*) {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.events.empty()) return nullptr;
    std::string e = std::move(f.events.front());
    f.events.pop_front();
    return text(f, e);
  }
  static int preview(ArwkSession*, const char* request, uint8_t* buf, uint64_t cap, uint32_t* w, uint32_t* h,
                     uint64_t* frame) {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    f.previews.push_back(json::parse(request ? request : "{}", nullptr, false));
    const uint64_t need = static_cast<uint64_t>(f.frame_w) * f.frame_h * 4;
    // A picture that does not fit returns 0 and leaves the outputs untouched; the default 64 by 36
    // needs 9216 bytes. Width 0 stands for no frame and is tested separately, as its need of 0
    // bytes would fit any buffer.
    if (need > cap || f.frame_w == 0) return 0;
    std::memset(buf, 0x40, need);
    *w = f.frame_w;
    *h = f.frame_h;
    *frame = f.frame_number;
    return 1;
  }
  static uint8_t* jpeg(ArwkSession*, const char*, uint64_t* len) {
    *len = 0;
    return nullptr;
  }
  static double frame_age_ms(ArwkSession*) {
    auto& f = inst();
    std::lock_guard<std::mutex> lock(f.mu);
    return f.age_ms;
  }
  static void release(void* p) {
    if (!p) return;
    auto& f = inst();
    {
      std::lock_guard<std::mutex> lock(f.mu);
      // Null was sorted out above, so the balance moves for real strings alone. free() runs after
      // the lock is dropped.
      --f.live_strings;
    }
    std::free(p);
  }
};

}  // namespace arwk::testing
