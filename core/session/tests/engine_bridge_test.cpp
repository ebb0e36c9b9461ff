/*
 * Checks what the bridge does around an engine call: which reply sections it strips, which images
 * it refuses, and how commands answer before a frame has arrived. The scripted engine records its
 * requests, so an empty list proves that a refusal came before the call.
 */
#include "scripted_engine.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

TEST(TrimEngineReply, RemovesOnlyTheBulkySections) {
  // Sections go by their place: diagnostics at the top level is removed but stays inside result,
  // and clusters is removed from a decision object but not from a decision array.
  const std::vector<std::pair<json, json>> cases = {
      {json::parse(R"({"camera_guard":1,"diagnostics":{},"status":"READY","view_checks":[]})"),
       json::parse(R"({"status":"READY"})")},
      {json::parse(R"({"decision":{"clusters":[1],"dart":2}})"), json::parse(R"({"decision":{"dart":2}})")},
      {json::parse(R"({"decision":[{"clusters":1}]})"), json::parse(R"({"decision":[{"clusters":1}]})")},
      {json::parse(R"({"result":{"diagnostics":1}})"), json::parse(R"({"result":{"diagnostics":1}})")},
      {json::object(), json::object()},
  };
  for (const auto& [reply, trimmed] : cases) EXPECT_EQ(arwk::trim_engine_reply(reply), trimmed) << reply;
  EXPECT_THROW(arwk::trim_engine_reply(json::array()), json::type_error);
}

TEST(EngineBridge, RefusesFramesThatAreNotContinuousBgr8BeforeCallingTheEngine) {
  scripted::reset();
  arwk::EngineBridge bridge(scripted::api());
  // A 5 × 5 cut of this image keeps the 20-pixel row step, so its type is right but its rows are
  // not continuous.
  cv::Mat big(20, 20, CV_8UC3, cv::Scalar(1, 2, 3));
  const std::vector<cv::Mat> bad = {cv::Mat(10, 10, CV_8UC1), cv::Mat(10, 10, CV_8UC4), big(cv::Rect(2, 2, 5, 5)),
                                    cv::Mat(10, 10, CV_16UC3)};
  for (const cv::Mat& frame : bad) {
    try {
      bridge.call_engine_with_frames(json{{"command", "detect"}}, {frame});
      ADD_FAILURE() << "accepted type " << frame.type();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "BGR8_CONTINUOUS_IMAGE_REQUIRED");
    }
  }
  EXPECT_TRUE(scripted::requests().empty());
  // The length is 20 × 20 × 3 = 1200 bytes; the pointer is the image's own data, so the image must
  // outlive its descriptor.
  const json descriptor = arwk::image_descriptor(big);
  EXPECT_EQ(descriptor, (json{{"width", 20}, {"height", 20}, {"length", 1200},
                              {"pointer", reinterpret_cast<std::uintptr_t>(big.data)}}));
}

TEST(EngineBridge, CommandsWithoutAFrameAnswerWithoutTheEngine) {
  scripted::reset();
  arwk::EngineBridge bridge(scripted::api());
  EXPECT_EQ(bridge.calibrate_click(1, 2), R"({"accepted":false,"error":"NO_CAMERA_FRAME"})");
  EXPECT_EQ(bridge.calibrate_up(-90), R"({"accepted":false,"error":"NO_CAMERA_FRAME"})");
  // The missing frame is reported before the text is parsed.
  EXPECT_EQ(bridge.calibrate_prior("not json"), R"({"accepted":false,"error":"NO_CAMERA_FRAME"})");
  EXPECT_EQ(bridge.arm("[]", arwk::ArmOptions{}), R"({"error":"NO_CAMERA_FRAME"})");
  EXPECT_EQ(bridge.adopt(1, 2, "", "strong"), R"({"error":"ENGINE_NOT_ARMED"})");
  EXPECT_TRUE(scripted::requests().empty());
  EXPECT_FALSE(bridge.armed);
}

}  // namespace
