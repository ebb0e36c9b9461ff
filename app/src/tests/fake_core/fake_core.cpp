// A stand-in for libbrisk_core.so with the eleven session exports. Replies come from a
// JSON script (fake_core_script, or the file named by ARWK_FAKE_CORE_SCRIPT); every
// pointer handed out is tracked, so tests can tell that each is freed exactly once.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "brisk_core.h"

// C linkage and default visibility keep these names findable by dlsym, even in a build that hides
// symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one record behind all exports. Each export locks mu before touching it, and the helpers
// below expect that lock to be held already, because a std::mutex cannot be locked twice by the
// same thread. A pointer in live or sessions is one that has been handed out and not yet given
// back.
struct State {
  std::mutex mu;
  nlohmann::json script = nlohmann::json::object();
  bool script_loaded = false;
  std::deque<std::string> events;
  std::set<void*> live;
  std::set<void*> sessions;
  unsigned long long frees = 0, bad_frees = 0, allocs = 0, creates = 0, destroys = 0, bad_destroys = 0;
  std::string last_request;
  unsigned long long last_capacity = 0;
  unsigned long long destroy_thread = 0;
};

State& st() {
  static State* s = new State;  // never destroyed: sessions may end during exit
  return *s;
}

// Reads two digits at a time, so "ffd8" becomes the bytes 0xFF 0xD8, and a leftover last digit is
// dropped. std::stoi throws when a pair holds no hex digits.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// Replaces the whole script and the event queue together, so no event of an earlier script
// survives. Anything but an object, including the discarded value of a failed parse, counts as an
// empty script and leaves the defaults in force.
void apply_script(State& s, const nlohmann::json& j) {
  s.script = j.is_object() ? j : nlohmann::json::object();
  s.events.clear();
  // Events wait as text: a JSON string goes in as its bare content, any other value as its
  // serialized form.
  if (s.script.contains("events"))
    for (const auto& e : s.script["events"]) s.events.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  s.script_loaded = true;
}

// Reads the environment's script on first use. The flag is set before the file is opened, so there
// is one attempt: an unreadable file gives empty text, which fails to parse and becomes an empty
// script. A script set earlier by fake_core_script() or fake_core_reset() also sets the flag and
// keeps the file from being read.
void ensure_script(State& s) {
  if (s.script_loaded) return;
  s.script_loaded = true;
  if (const char* path = std::getenv("ARWK_FAKE_CORE_SCRIPT")) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    apply_script(s, nlohmann::json::parse(ss.str(), nullptr, false));
  }
}

// The scripted text under key (a string, or hex bytes under key + "_hex"); fallback when
// absent; has=false for null.
bool text_of(State& s, const std::string& key, std::string& out, const char* fallback) {
  ensure_script(s);
  // The hex form wins when both keys are present; it can carry bytes that are not valid UTF-8,
  // which a JSON string cannot.
  if (s.script.contains(key + "_hex")) {
    out = unhex(s.script[key + "_hex"].get<std::string>());
    return true;
  }
  if (!s.script.contains(key)) {
    if (!fallback) return false;
    out = fallback;
    return true;
  }
  const auto& v = s.script[key];
  if (v.is_null()) return false;
  out = v.is_string() ? v.get<std::string>() : v.dump();
  return true;
}

// Copies by length, so embedded NUL bytes survive, and adds a terminator that text callers need
// and the JPEG length leaves out. The pointer stays in live until arwks_free() takes it out; it
// must come from malloc because that function ends in free().
char* hand_out(State& s, const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  s.live.insert(p);
  ++s.allocs;
  return p;
}

}  // namespace

#ifdef FAKE_CORE_NEEDS_DEP
// The call in arwks_info() makes this variant refer to a symbol defined in another library, so it
// depends on that library being found.
extern "C" int arwk_fake_dependency(void);
#endif

FAKE_EXPORT char* arwks_info(void) {
#ifdef FAKE_CORE_NEEDS_DEP
  (void)arwk_fake_dependency();
#endif
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  std::string t;
  if (!text_of(s, "info", t, R"({"core":"fake","engine":{},"opencv":"none"})")) return nullptr;
  return hand_out(s, t);
}

FAKE_EXPORT char* arwks_list_cameras(void) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  std::string t;
  if (!text_of(s, "cameras", t, "[]")) return nullptr;
  return hand_out(s, t);
}

FAKE_EXPORT ArwkSession* arwks_create(void) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ensure_script(s);
  if (s.script.value("create_null", false)) return nullptr;
  // The content is never read here; the block just gives each open session its own address for the
  // lookup in arwks_destroy().
  void* h = std::malloc(16);
  s.sessions.insert(h);
  ++s.creates;
  return static_cast<ArwkSession*>(h);
}

FAKE_EXPORT void arwks_destroy(ArwkSession* session) {
  if (!session) return;
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ++s.destroys;
  // The handle is looked up before it is freed, so a second destroy or a foreign pointer is
  // counted and not passed to free(). A null session returned earlier and counts nowhere.
  if (s.sessions.erase(session) == 0) {
    ++s.bad_destroys;
    return;
  }
  std::free(session);
}

FAKE_EXPORT char* arwks_camera(ArwkSession*, const char* request) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  s.last_request = request ? request : "";
  std::string t;
  if (!text_of(s, "camera", t, R"({"ok":true})")) return nullptr;
  return hand_out(s, t);
}

FAKE_EXPORT void arwks_command(ArwkSession*, const char* command) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  s.last_request = command ? command : "";
}

FAKE_EXPORT char* arwks_poll(ArwkSession*) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ensure_script(s);
  // Null means that no event is waiting; otherwise each call hands out the oldest one and removes
  // it.
  if (s.events.empty()) return nullptr;
  std::string e = s.events.front();
  s.events.pop_front();
  return hand_out(s, e);
}

FAKE_EXPORT int arwks_preview(ArwkSession*, const char* request, uint8_t* pixels, uint64_t capacity,
                              uint32_t* out_width, uint32_t* out_height, uint64_t* out_frame) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ensure_script(s);
  s.last_request = request ? request : "";
  s.last_capacity = capacity;
  const auto p = s.script.value("preview", nlohmann::json::object());
  const int ret = p.value("ret", 0);
  const uint32_t w = p.value("width", 0u), h = p.value("height", 0u);
  // Pixels are written when the script says 1 and the picture fits; the product is taken in 64
  // bits so that large sizes do not wrap. A 64 by 36 picture needs 9216 bytes. The pattern counts
  // 0 to 255 and starts again. Size, frame number and return value come from the script either
  // way.
  if (ret == 1 && static_cast<uint64_t>(w) * h * 4 <= capacity) {
    for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h * 4; ++i) pixels[i] = static_cast<uint8_t>(i);
  }
  *out_width = w;
  *out_height = h;
  *out_frame = p.value("frame", 0ull);
  return ret;
}

#ifndef FAKE_CORE_NO_JPEG
// Left out when FAKE_CORE_NO_JPEG is defined, which gives a library that lacks this one export.
FAKE_EXPORT uint8_t* arwks_jpeg(ArwkSession*, const char* request, uint64_t* out_length) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  s.last_request = request ? request : "";
  std::string t;
  *out_length = 0;
  // There is no fallback image: without a "jpeg" or "jpeg_hex" entry the caller gets null and a
  // length of 0.
  if (!text_of(s, "jpeg", t, nullptr)) return nullptr;
  char* p = hand_out(s, t);
  *out_length = t.size();
  return reinterpret_cast<uint8_t*>(p);
}
#endif

FAKE_EXPORT double arwks_frame_age_ms(ArwkSession*) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ensure_script(s);
  return s.script.value("frame_age_ms", -1.0);
}

FAKE_EXPORT void arwks_free(void* pointer) {
  if (!pointer) return;
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  ++s.frees;
  if (s.live.erase(pointer) == 0) {
    ++s.bad_frees;  // freed twice, or never handed out: not released again
    return;
  }
  std::free(pointer);
}

// Test controls.
FAKE_EXPORT void fake_core_script(const char* json) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  apply_script(s, nlohmann::json::parse(json ? json : "{}", nullptr, false));
}

// Zeroes the counters and empties the script, but keeps live and sessions, so pointers from before
// the reset can still be given back without counting as bad. The live figure in
// fake_core_counters() therefore carries over.
FAKE_EXPORT void fake_core_reset(void) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  s.frees = s.bad_frees = s.allocs = s.creates = s.destroys = s.bad_destroys = 0;
  s.last_request.clear();
  s.last_capacity = 0;
  apply_script(s, nlohmann::json::object());
}

// frees, bad_frees, allocs, live (not yet freed), creates, destroys, bad_destroys
FAKE_EXPORT void fake_core_counters(unsigned long long out[7]) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  out[0] = s.frees;
  out[1] = s.bad_frees;
  out[2] = s.allocs;
  out[3] = s.live.size();
  out[4] = s.creates;
  out[5] = s.destroys;
  out[6] = s.bad_destroys;
}

// Copies the last request text into buf (NUL-terminated, cut to size); returns the last
// preview capacity.
FAKE_EXPORT unsigned long long fake_core_last(char* buf, unsigned long long size) {
  State& s = st();
  std::lock_guard<std::mutex> l(s.mu);
  // One byte is kept for the terminator: with size 4, "hello" arrives as "hel". A null buffer or
  // size 0 skips the copy and still returns the capacity.
  if (buf && size) {
    size_t n = std::min<size_t>(s.last_request.size(), size - 1);
    std::memcpy(buf, s.last_request.data(), n);
    buf[n] = '\0';
  }
  return s.last_capacity;
}
