// The session interface as the application sees it: the shared library loaded by name.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core/version.hpp>

namespace {

using json = nlohmann::json;

// Loads the built shared library at run time, looks its functions up by name and drives a session
// through plain C calls, with JSON text going in and coming out. A fixture resolves the pointers
// and creates one session before each test body, then destroys it and closes the library. Commands
// get no direct reply: a worker answers them in order, and the tests poll for the events. Text
// handed out as a writable pointer belongs to the caller, who copies it and gives it back through
// the library's own release function.
struct ArwkSession;

// The signatures here must match the exported functions exactly: the lookup is by name alone, so a
// wrong parameter list compiles and binds without complaint. The pointers are usable only between
// load() and dlclose.
struct CoreLibrary {
  void* handle = nullptr;
  const char* (*abi_info)() = nullptr;
  char* (*info)() = nullptr;
  char* (*list_cameras)() = nullptr;
  ArwkSession* (*create)() = nullptr;
  void (*destroy)(ArwkSession*) = nullptr;
  char* (*camera)(ArwkSession*, const char*) = nullptr;
  void (*command)(ArwkSession*, const char*) = nullptr;
  char* (*poll)(ArwkSession*) = nullptr;
  int (*preview)(ArwkSession*, const char*, uint8_t*, uint64_t, uint32_t*, uint32_t*, uint64_t*) = nullptr;
  uint8_t* (*jpeg)(ArwkSession*, const char*, uint64_t*) = nullptr;
  double (*frame_age_ms)(ArwkSession*) = nullptr;
  void (*free)(void*) = nullptr;

  // ASSERT_NE leaves only bind, so load goes on to the next name and one run reports every missing
  // symbol.
  template <typename F>
  void bind(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    ASSERT_NE(function, nullptr) << name;
  }

  void load() {
    // RTLD_NOW resolves undefined function references during the load, so a missing dependency
    // shows up here with dlerror's text and not in the middle of a test.
    handle = dlopen(ARWK_BIN_DIR "/libbrisk_core.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    bind(abi_info, "arwk_abi_info");
    bind(info, "arwks_info");
    bind(list_cameras, "arwks_list_cameras");
    bind(create, "arwks_create");
    bind(destroy, "arwks_destroy");
    bind(camera, "arwks_camera");
    bind(command, "arwks_command");
    bind(poll, "arwks_poll");
    bind(preview, "arwks_preview");
    bind(jpeg, "arwks_jpeg");
    bind(frame_age_ms, "arwks_frame_age_ms");
    bind(free, "arwks_free");
  }

  // The text of a returned buffer, released with arwks_free.
  std::string take(char* text) {
    // A std::string must not be built from a null pointer; the marker also keeps null apart from
    // an empty text in comparisons.
    if (text == nullptr) return "<null>";
    std::string copy(text);
    free(text);
    return copy;
  }
};

class SessionInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside load() returns only from that function, so this macro is what stops
    // SetUp before it calls a null create.
    ASSERT_NO_FATAL_FAILURE(core.load());
    session = core.create();
    ASSERT_NE(session, nullptr);
  }
  void TearDown() override {
    // The session goes first because its code lives in the library. gtest runs TearDown even after
    // a fatal failure in SetUp, so either pointer can still be null.
    if (session != nullptr) core.destroy(session);
    if (core.handle != nullptr) dlclose(core.handle);
  }

  // The next event, waiting for the worker to post it.
  std::string next_event() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (char* event = core.poll(session)) return core.take(event);
      std::this_thread::yield();
    }
    // A silent worker ends in a failed comparison after 20 s, not in a hang.
    return "<timeout>";
  }

  CoreLibrary core;
  ArwkSession* session = nullptr;
};

TEST_F(SessionInterface, InfoEmbedsTheEngineAbiText) {
  const json abi = json::parse(core.abi_info());
  EXPECT_EQ(abi, json::parse(std::string(R"({"abi":1,"image_format":"BGR8","opencv":")") + CV_VERSION + "\"}"));
  // This comparison is on exact text: abi.dump() writes compact JSON with sorted keys, so the
  // library must embed it in that same form.
  const std::string expected =
      std::string(R"({"core":"0.1.0","engine":)") + abi.dump() + R"(,"opencv":")" + CV_VERSION + "\"}";
  EXPECT_EQ(core.take(core.info()), expected);
  EXPECT_EQ(core.take(core.info()), expected);
}

TEST_F(SessionInterface, CommandsAreAnsweredInOrderWithTheirTags) {
  EXPECT_EQ(core.take(core.poll(session)), "<null>");
  core.command(session, R"({"cmd":"disarm","tag":1})");
  core.command(session, R"({"cmd":"nonsense","tag":"b"})");
  // Without "cmd" and "tag" the reply carries an empty type and a null tag; the unparsable text
  // and the null pointer further down are answered the same way.
  core.command(session, R"({})");
  core.command(session, R"({"cmd":"diagnostics","on":true,"tag":[3]})");
  core.command(session, R"({"cmd":"calibrate","tag":4})");
  core.command(session, R"({"cmd":"arm","tag":5})");
  core.command(session, R"({"cmd":"adopt","tag":6})");
  core.command(session, "not json at all");
  core.command(session, nullptr);
  core.command(session, R"({"cmd":"Disarm"})");
  EXPECT_EQ(next_event(), R"({"result":{},"tag":1,"type":"disarm"})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"UNKNOWN_COMMAND"},"tag":"b","type":"nonsense"})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"UNKNOWN_COMMAND"},"tag":null,"type":""})");
  EXPECT_EQ(next_event(), R"({"result":{},"tag":[3],"type":"diagnostics"})");
  EXPECT_EQ(next_event(), R"({"result":{"accepted":false,"error":"NO_CAMERA_FRAME"},"tag":4,"type":"calibrate"})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"NO_CAMERA_FRAME"},"tag":5,"type":"arm"})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"ENGINE_NOT_ARMED"},"tag":6,"type":"adopt"})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"UNKNOWN_COMMAND"},"tag":null,"type":""})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"UNKNOWN_COMMAND"},"tag":null,"type":""})");
  EXPECT_EQ(next_event(), R"({"result":{"error":"UNKNOWN_COMMAND"},"tag":null,"type":"Disarm"})");
  EXPECT_EQ(core.take(core.poll(session)), "<null>");
}

TEST_F(SessionInterface, FailingCommandsPostErrorEventsWithWhere) {
  // A value of the wrong type yields an event of type error that names the command in where and
  // drops the tag: the 1 sent here does not come back.
  core.command(session, R"({"cmd":"calibrate","x":"left","tag":1})");
  core.command(session, R"({"cmd":"calibrate_up","up_deg":true})");
  core.command(session, R"({"cmd":"arm","options":[1]})");
  // Neither an array nor a numeric cmd gives a usable command name, so where is empty for both.
  // The disarm after them shows that the worker outlives the failures.
  core.command(session, R"([1,2])");
  core.command(session, R"({"cmd":7})");
  core.command(session, R"({"cmd":"disarm"})");
  EXPECT_EQ(next_event(), R"({"error":"[json.exception.type_error.302] type must be number, but is string",)"
                          R"("type":"error","where":"calibrate"})");
  EXPECT_EQ(json::parse(next_event())["where"], "calibrate_up");
  EXPECT_EQ(json::parse(next_event()),
            json::parse(R"({"error":"[json.exception.type_error.306] cannot use value() with array",)"
                        R"("type":"error","where":"arm"})"));
  EXPECT_EQ(json::parse(next_event())["where"], "");
  EXPECT_EQ(json::parse(next_event())["where"], "");
  EXPECT_EQ(next_event(), R"({"result":{},"tag":null,"type":"disarm"})");
}

TEST_F(SessionInterface, ManyRepliesArriveInOrder) {
  constexpr int kCommands = 450;
  // All 450 commands are queued before the first poll, so replies may pile up and none may be lost
  // or reordered.
  for (int i = 0; i < kCommands; ++i) core.command(session, (R"({"cmd":"disarm","tag":)" + std::to_string(i) + "}").c_str());
  for (int i = 0; i < kCommands; ++i) {
    const json event = json::parse(next_event());
    ASSERT_EQ(event["tag"], i);
  }
  EXPECT_EQ(core.take(core.poll(session)), "<null>");
}

TEST_F(SessionInterface, CameraPreviewAndSnapshotAnswerWithoutACamera) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {nullptr, R"({"error":"NO_CAMERA","ok":false,"open":false})"},
      {"{{{", R"({"error":"NO_CAMERA","ok":false,"open":false})"},
      {R"({"op":"info"})", R"({"error":"NO_CAMERA","ok":false,"open":false})"},
      {R"({"op":"stats"})", R"({"error":"NO_CAMERA_FRAME","ok":false})"},
      {R"({"op":"settings_dialog"})", R"({"error":"NO_CAMERA","ok":false})"},
      {R"({"op":"close"})", R"({"ok":true})"},
      {R"({"op":"record_stop"})", R"({"ok":true})"},
      {R"({"op":5})", R"({"error":"[json.exception.type_error.302] type must be string, but is number","ok":false})"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(core.take(core.camera(session, request)), reply) << request;
  EXPECT_EQ(json::parse(core.take(core.camera(session, R"({"op":"open"})")))["ok"], false);

  EXPECT_EQ(core.frame_age_ms(session), -1.0);
  std::vector<uint8_t> pixels(64 * 64 * 4);
  uint32_t width = 7, height = 7;
  uint64_t number = 7;
  EXPECT_EQ(core.preview(session, "{}", pixels.data(), pixels.size(), &width, &height, &number), 0);
  // The 99 must be overwritten: with no picture the call returns null and still sets the length to
  // 0.
  uint64_t length = 99;
  EXPECT_EQ(core.jpeg(session, nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(json::parse(core.take(core.list_cameras())).is_array());  // [] without cameras
  core.free(nullptr);
  core.destroy(nullptr);
}

TEST_F(SessionInterface, DestroyWithQueuedCommandsAndARunningWorker) {
  // No reply is polled before destroy, which therefore has to cope with waiting commands, unread
  // events and a worker that may be in the middle of one.
  for (int round = 0; round < 20; ++round) {
    ArwkSession* busy = core.create();
    ASSERT_NE(busy, nullptr);
    for (int i = 0; i < 100; ++i) core.command(busy, R"({"cmd":"calibrate_up"})");
    core.destroy(busy);
  }
  // Sessions are independent: this one still answers.
  core.command(session, R"({"cmd":"disarm"})");
  EXPECT_EQ(next_event(), R"({"result":{},"tag":null,"type":"disarm"})");
}

}  // namespace
