// The inner C interface as the session layer sees it: the shared library loaded by name.

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core/version.hpp>

#include "brisk_core.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kLibrary = std::string(ARWK_BIN_DIR) + "/libbrisk_core.so";

// The library's entry points. decltype takes the pointer types from the header, so a changed
// signature there carries over; the pointers stay null until the suite setup has bound them.
struct Core {
  void* handle = nullptr;
  decltype(&arwk_abi_info) abi_info = nullptr;
  decltype(&arwk_create) create = nullptr;
  decltype(&arwk_call) call = nullptr;
  decltype(&arwk_copy) copy = nullptr;
  decltype(&arwk_destroy) destroy = nullptr;
};

// F is deduced from the Core member, so the cast always yields that member's type. ASSERT_NE
// returns from this function alone: after a missing symbol the caller goes on to bind the others.
template <typename F>
void bind(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  ASSERT_NE(out, nullptr) << name << ": " << dlerror();
}

// The library is opened once for the suite and stays open, which keeps the function pointers
// usable, while each test gets an engine of its own, so state set by one test does not reach the
// next.
class CoreLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW makes an unresolved symbol fail here instead of in some later call. RTLD_LOCAL
    // keeps the library's symbols out of the global lookup, so the tests reach them only through
    // dlsym.
    core_.handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(core_.handle, nullptr) << dlerror();
    bind(core_.handle, "arwk_abi_info", core_.abi_info);
    bind(core_.handle, "arwk_create", core_.create);
    bind(core_.handle, "arwk_call", core_.call);
    bind(core_.handle, "arwk_copy", core_.copy);
    bind(core_.handle, "arwk_destroy", core_.destroy);
  }

  void SetUp() override {
    // Stops a test from calling through a null pointer when the suite setup could not bind the
    // function.
    ASSERT_NE(core_.create, nullptr);
    engine_ = core_.create();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { core_.destroy(engine_); }

  // Parsing copies everything out of the reply text, so the result does not depend on how long the
  // engine keeps that text.
  json call(const json& request) { return json::parse(core_.call(engine_, request.dump().c_str())); }
  json call_text(const char* text) { return json::parse(core_.call(engine_, text)); }
  // The substitute text makes an unexpected success fail the comparison instead of throwing for a
  // missing key.
  std::string error_of(const json& request) { return call(request).value("error", std::string("<no error>")); }

  // An image descriptor over buf; nothing reads the pixels of a refused or unread image.
  json image(long long width, long long height, const void* pointer) {
    // Three bytes a pixel: 4 x 2 gives 24. A negative product wraps to a huge unsigned length. The
    // address travels as a plain integer, so the buffer has to outlive the call.
    return {{"width", width},
            {"height", height},
            {"length", static_cast<uint64_t>(width * height * 3)},
            {"pointer", reinterpret_cast<uintptr_t>(pointer)}};
  }
  // All n descriptors name the same small buffer, which is enough where only the number of images
  // matters.
  json images(size_t n) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) list.push_back(image(4, 2, pixels_.data()));
    return list;
  }

  static Core core_;
  ArwkEngine* engine_ = nullptr;
  std::array<uint8_t, 4 * 2 * 3> pixels_{};
};

Core CoreLibrary::core_;

TEST_F(CoreLibrary, AbiInfoReportsTheBuildsImageLibrary) {
  const char* first = core_.abi_info();
  EXPECT_EQ(first, core_.abi_info());  // a static text
  const json info = json::parse(first);
  EXPECT_EQ(info, (json{{"abi", 1}, {"opencv", CV_VERSION}, {"image_format", "BGR8"}}));
  // The comparison of parsed values ignores key order and spacing; this one fixes the exact bytes.
  // The keys are not in sorted order here, unlike in the scope reply.
  EXPECT_EQ(std::string(first), std::string("{\"abi\":1,\"opencv\":\"") + CV_VERSION + "\",\"image_format\":\"BGR8\"}");
}

// The engine is checked before the request: with both null the reply is the same INVALID_SESSION
// pointer. Only with an engine does a null request get its own error.
TEST_F(CoreLibrary, NullEngineAndNullRequest) {
  const char* reply = core_.call(nullptr, "{}");
  EXPECT_STREQ(reply, "{\"error\":\"INVALID_SESSION\"}");
  EXPECT_EQ(reply, core_.call(nullptr, nullptr));  // static, valid forever
  EXPECT_EQ(call_text(nullptr), (json{{"error", "NULL_REQUEST"}}));
  core_.destroy(nullptr);  // ignored
}

TEST_F(CoreLibrary, JsonErrorsCarryTheLibrarysMessage) {
  // These checks look for the library's error number, not for its full wording.
  EXPECT_THAT(call_text("{not json")["error"].get<std::string>(), HasSubstr("parse_error.101"));
  EXPECT_THAT(call_text("{\"images\":[]} // c")["error"].get<std::string>(), HasSubstr("parse_error"));
  EXPECT_THAT(call_text("[1,2]")["error"].get<std::string>(), HasSubstr("type_error.304"));
  // images and command are both required; each of these two requests leaves one out.
  EXPECT_THAT(error_of({{"command", "warm"}}), HasSubstr("out_of_range.403"));
  EXPECT_THAT(error_of({{"images", json::array()}}), HasSubstr("out_of_range.403"));
  EXPECT_THAT(error_of({{"images", json::array()}, {"command", 7}}), HasSubstr("type_error.302"));
  // images has to be an array. Null is refused, and so is an object, even when it holds a good
  // descriptor.
  EXPECT_THAT(error_of({{"images", nullptr}, {"command", "scope"}, {"ignore_surround", true}}),
              HasSubstr("type_error.302"));
  EXPECT_THAT(error_of({{"images", {{"a", image(4, 2, pixels_.data())}}}, {"command", "scope"}, {"ignore_surround", true}}),
              HasSubstr("type_error.302"));
  json bad_width = images(1);
  bad_width[0]["width"] = "4";
  EXPECT_THAT(error_of({{"images", bad_width}, {"command", "detect"}}), HasSubstr("type_error.302"));
  // A number does not pass for a boolean, not even 1.
  EXPECT_THAT(error_of({{"images", json::array()}, {"command", "scope"}, {"ignore_surround", 1}}),
              HasSubstr("type_error.302"));
  // An error reply has only "error".
  EXPECT_EQ(call_text("{not json").size(), 1u);
}

TEST_F(CoreLibrary, ImageChecks) {
  struct Case {
    long long width, height;
    bool null_pointer;
    // Added to the correct byte length, so that a case can break the length and nothing else.
    long long length_delta;
    const char* error;  // nullptr: accepted
  };
  // 8192 is the largest side accepted, and one more is refused for width and height alike. The
  // cases with a zero side carry the matching length 0, so it is the size itself that is refused.
  const Case cases[] = {
      {8192, 8192, false, 0, nullptr},
      {8193, 10, false, 0, "INVALID_IMAGE_BUFFER"},
      {10, 8193, false, 0, "INVALID_IMAGE_BUFFER"},
      {0, 10, false, 0, "INVALID_IMAGE_BUFFER"},
      {10, 0, false, 0, "INVALID_IMAGE_BUFFER"},
      {-4, 10, false, 0, "INVALID_IMAGE_BUFFER"},
      {4294967297LL, 1, false, 0, "INVALID_IMAGE_BUFFER"},  // must not wrap to 1
      {10, 10, false, 1, "INVALID_IMAGE_BUFFER"},
      {10, 10, true, 0, "NULL_IMAGE_BUFFER"},
      {10, 10, true, -1, "INVALID_IMAGE_BUFFER"},  // the size check comes first
  };
  for (const Case& c : cases) {
    json descriptor = image(c.width, c.height, c.null_pointer ? nullptr : pixels_.data());
    // For 10 x 10 a delta of 1 gives 301 and a delta of -1 gives 299, against the correct 300.
    descriptor["length"] = static_cast<uint64_t>(c.width * c.height * 3 + c.length_delta);
    // "scope" reads no pixels, so an accepted image shows as a normal reply.
    const json reply = call({{"images", json::array({descriptor})}, {"command", "scope"}, {"ignore_surround", false}});
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (c.error == nullptr) {
      EXPECT_EQ(reply.value("status", ""), "CONFIG_UPDATED");
    } else {
      EXPECT_EQ(reply, (json{{"error", c.error}}));
    }
  }
  // Fractional lengths and addresses: cut to integers, and refused outside 0..2^64 before any conversion.
  const struct {
    // The descriptor key to overwrite; the other keys stay those of a good 10 x 10 image of 300
    // bytes.
    const char* key;
    // 300.7 is cut to 300 and matches the size. 0.5 is cut to 0, so it is reported as a null
    // pointer and not as an invalid number.
    double value;
    const char* error;
  } fractions[] = {{"length", 300.7, nullptr},        {"length", -1091.65, "INVALID_IMAGE_BUFFER"},
                   {"length", 1e30, "INVALID_IMAGE_BUFFER"}, {"pointer", -1.0, "INVALID_IMAGE_BUFFER"},
                   {"pointer", 1e300, "INVALID_IMAGE_BUFFER"}, {"pointer", 0.5, "NULL_IMAGE_BUFFER"}};
  for (const auto& f : fractions) {
    json descriptor = image(10, 10, pixels_.data());
    descriptor[f.key] = f.value;
    const json reply = call({{"images", json::array({descriptor})}, {"command", "scope"}, {"ignore_surround", false}});
    SCOPED_TRACE(std::string(f.key) + " " + std::to_string(f.value));
    if (f.error == nullptr) {
      EXPECT_EQ(reply.value("status", ""), "CONFIG_UPDATED");
    } else {
      EXPECT_EQ(reply, (json{{"error", f.error}}));
    }
  }
  // The first bad element decides.
  json list = json::array({image(10, 10, nullptr), image(0, 10, pixels_.data())});
  // The second image has width 0 and would on its own give INVALID_IMAGE_BUFFER.
  EXPECT_EQ(error_of({{"images", list}, {"command", "scope"}, {"ignore_surround", false}}), "NULL_IMAGE_BUFFER");
}

TEST_F(CoreLibrary, ScopeRepliesWithSearchAudit) {
  const json reply = call({{"images", json::array()}, {"command", "scope"}, {"ignore_surround", true}});
  // The whole reply is compared, so an extra or missing key fails as well.
  EXPECT_EQ(reply, (json{{"status", "CONFIG_UPDATED"},
                         {"references_preserved", true},
                         {"ignore_surround", true},
                         {"searchAudit", {{"measuredSearches", 0}, {"availablePaths", 18}, {"cameraThreads", 3}}}}));
  // Keys in byte order, compact.
  EXPECT_THAT(std::string(core_.call(engine_, "{\"images\":[],\"command\":\"scope\",\"ignore_surround\":false}")),
              StartsWith("{\"ignore_surround\":false,\"references_preserved\":true,\"searchAudit\":"));
}

TEST_F(CoreLibrary, RoutesByCommandAndImageCount) {
  struct Case {
    const char* command;
    // detect appears with 0, 1, 2, 3, 5, 6 and 7 images; 1, 2, 3 and 6 get past the count check.
    size_t images;
    const char* error;
  };
  // Handlers that are not there yet answer with a plain error naming themselves.
  const Case cases[] = {
      {"detect", 0, "THREE_CAMERAS_REQUIRED"},
      {"calibrate", 0, "THREE_CAMERAS_REQUIRED"},
      {"arm", 4, "THREE_CAMERAS_REQUIRED"},
      {"detect", 5, "THREE_CAMERAS_REQUIRED"},
      {"detect", 7, "THREE_CAMERAS_REQUIRED"},
      {"decision_timeout", 0, "ENGINE_NOT_ARMED"},
      {"restart_empty_begin", 3, "ENGINE_NOT_ARMED"},
      {"restart_empty_check", 3, "RESTART_PROOF_REQUIRED"},
      {"startup_check", 3, "STARTUP_CHECK_REQUIRES_NEW_EMPTY_SESSION"},
      {"calibration_empty_check", 3, "STARTUP_CHECK_REQUIRES_NEW_EMPTY_SESSION"},
      {"confirm_empty", 3, "EMPTY_BOARD_CONFIRMATION_REQUIRED"},
      {"confirm_empty", 1, "EMPTY_BOARD_CONFIRMATION_REQUIRED"},
      {"warm", 0, "NOT_AVAILABLE: warm"},
      {"arm", 1, "[json.exception.out_of_range.403] key 'calibration' not found"},
      {"adopt", 1, "ENGINE_NOT_ARMED"},
      {"detect", 1, "ENGINE_NOT_ARMED"},
      {"arm", 2, "NOT_AVAILABLE: duo_arm"},
      {"detect", 2, "NOT_AVAILABLE: duo_detect"},
      {"arm", 3, "NOT_AVAILABLE: three_camera_arm"},
      {"detect", 3, "NOT_AVAILABLE: decide_throw"},
      {"detect", 6, "NOT_AVAILABLE: decide_throw"},
      {"transient_probe", 3, "NOT_AVAILABLE: transient_probe"},
      {"motion_bouncer", 6, "NOT_AVAILABLE: motion_bouncer"},
  };
  // All cases run on one engine in this order. The failed arm with one image has to leave it
  // unarmed, or adopt and detect after it would not answer ENGINE_NOT_ARMED.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.images));
    // empty_confirmed goes out with each command, so confirm_empty is not refused here for a
    // missing confirmation.
    EXPECT_EQ(call({{"images", images(c.images)}, {"command", c.command}, {"empty_confirmed", true}}),
              (json{{"error", c.error}}));
  }
}

TEST_F(CoreLibrary, CopyRefusesBadArgumentsAndEmptyImages) {
  // A marker value, by which the last check sees that no refused copy wrote a byte.
  std::vector<uint8_t> buffer(64, 0xAB);
  // -1 means bad arguments: no engine, a camera outside 0 to 2, or no buffer.
  EXPECT_EQ(core_.copy(nullptr, 0, 0, buffer.data(), buffer.size()), -1);
  EXPECT_EQ(core_.copy(engine_, 3, 0, buffer.data(), buffer.size()), -1);
  EXPECT_EQ(core_.copy(engine_, -1, 0, buffer.data(), buffer.size()), -1);
  EXPECT_EQ(core_.copy(engine_, 0, 0, nullptr, 64), -1);
  // The arguments are good here, but a new engine holds no images yet, which is reported as -2.
  for (int camera = 0; camera < 3; ++camera)
    for (int which : {0, 1, 2, 3, 7}) EXPECT_EQ(core_.copy(engine_, camera, which, buffer.data(), buffer.size()), -2);
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
}

// Reads the symbol table from the library file with nm, so it needs that tool but neither the
// fixture nor a loaded library.
TEST(CoreExports, OnlyTheCInterfaceIsExported) {
  // The single quotes keep a path with spaces together as one shell word.
  const std::string command = "nm -D --defined-only '" + kLibrary + "'";
  // pclose as the deleter closes the pipe and waits for nm, also when an ASSERT leaves the test
  // early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), pipe.get()) != nullptr) {
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // nm prints address, type and name, so the name is what follows the last space.
    const auto space = text.find_last_of(' ');
    names.push_back(space == std::string::npos ? text : text.substr(space + 1));
  }
  // If nm fails or prints nothing, the prefix loop below would pass without having checked a
  // single name.
  ASSERT_FALSE(names.empty());
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  for (const std::string& name : names)
    EXPECT_TRUE(name.rfind("arwk_", 0) == 0 || name.rfind("arwks_", 0) == 0) << name;
  // The prefix test alone would not notice a function that is gone.
  for (const char* required : {"arwk_abi_info", "arwk_create", "arwk_call", "arwk_copy", "arwk_destroy"})
    EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
}

}  // namespace
