// The exported session interface: converts, locks and catches; the logic lives behind it.
#include <opencv2/core/version.hpp>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "brisk_core.h"
#include "session/camera_list.h"
#include "session/camera_requests.h"
#include "session/event_queue.h"
#include "session/preview.h"
#include "session/session.h"

// Gives C callers an opaque handle; the session lives and dies with it.
struct ArwkSession {
  arwk::Session session;
};

namespace {

constexpr const char* kCoreVersion = "0.1.0";

// Invalid UTF-8, for instance in a device name, is replaced instead of making dump throw.
std::string compact(const arwk::json& value) {
  return value.dump(-1, ' ', false, arwk::json::error_handler_t::replace);
}

}  // namespace

extern "C" {

char* arwks_info(void) {
  try {
    // The engine's own info is parsed so that it nests as an object rather than as a quoted
    // string.
    const arwk::json info{{"core", kCoreVersion}, {"engine", arwk::json::parse(arwk_abi_info())}, {"opencv", CV_VERSION}};
    return arwk::to_c_string(compact(info));
  } catch (...) {
    return nullptr;
  }
}

char* arwks_list_cameras(void) {
  try {
    arwk::json cameras = arwk::json::array();
    std::exception_ptr failure;
    std::thread enumeration([&] {
      // An exception leaving a thread's function would terminate the process, so it is carried out
      // through `failure`.
      try {
        cameras = arwk::enumerate_cameras();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    // Joining first makes `cameras` and `failure` safe to read here. A failed enumeration then
    // answers "[]", the same as finding no camera; null is left for errors outside the
    // enumeration.
    enumeration.join();
    if (failure) return arwk::to_c_string("[]");
    return arwk::to_c_string(compact(cameras));
  } catch (...) {
    return nullptr;
  }
}

ArwkSession* arwks_create(void) {
  try {
    return new ArwkSession();
  } catch (...) {
    return nullptr;
  }
}

// Null is accepted. The handle must not be in use by another call, nor be used afterwards.
void arwks_destroy(ArwkSession* session) {
  try {
    delete session;
  } catch (...) {
  }
}

char* arwks_camera(ArwkSession* session, const char* request) {
  try {
    if (session == nullptr) return arwk::to_c_string(R"({"error":"INVALID_SESSION","ok":false})");
    // Two layers: a standard exception from parsing or handling becomes an {"error", "ok": false}
    // answer, while anything else, or a failure to build that answer, ends as null.
    try {
      return arwk::to_c_string(compact(arwk::handle_camera_request(session->session, arwk::parse_request(request))));
    } catch (const std::exception& error) {
      return arwk::to_c_string(compact(arwk::json{{"error", error.what()}, {"ok", false}}));
    }
  } catch (...) {
    return nullptr;
  }
}

// Has no return value, so a null session or a command that throws is dropped without a sign to the
// caller.
void arwks_command(ArwkSession* session, const char* command) {
  try {
    if (session == nullptr) return;
    arwk::queue_command(session->session, arwk::parse_request(command));
  } catch (...) {
  }
}

char* arwks_poll(ArwkSession* session) {
  try {
    if (session == nullptr) return nullptr;
    auto event = arwk::take_event(session->session);
    // Null stands for an empty queue as well as for a missing session or a failure.
    return event ? arwk::to_c_string(*event) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int arwks_preview(ArwkSession* session, const char* request, uint8_t* pixels, uint64_t capacity, uint32_t* out_width,
                  uint32_t* out_height, uint64_t* out_frame_number) {
  try {
    if (session == nullptr) return 0;
    return arwk::render_preview(session->session, arwk::parse_request(request), pixels, capacity, out_width,
                                out_height, out_frame_number);
  } catch (...) {
    // No exception may cross the C boundary; a failure looks the same as a null session.
    return 0;
  }
}

uint8_t* arwks_jpeg(ArwkSession* session, const char* request, uint64_t* out_length) {
  // Cleared before anything can fail, so a null result comes with length 0 whenever the caller
  // asked for the length.
  if (out_length != nullptr) *out_length = 0;
  try {
    if (session == nullptr) return nullptr;
    const std::vector<uint8_t> bytes = arwk::encode_jpeg_snapshot(session->session, arwk::parse_request(request));
    if (bytes.empty()) return nullptr;
    // The vector's memory ends with this call. The copy comes from malloc because arwks_free
    // releases with free, and the caller owns it.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes.data(), bytes.size());
    if (out_length != nullptr) *out_length = bytes.size();
    return copy;
  } catch (...) {
    return nullptr;
  }
}

double arwks_frame_age_ms(ArwkSession* session) {
  // A negative age marks a null session.
  if (session == nullptr) return -1.0;
  return arwk::frame_age_ms(session->session);
}

// Null is allowed, as free ignores it. Session handles go to arwks_destroy instead.
void arwks_free(void* pointer) { std::free(pointer); }

}  // extern "C"
