// A small program for the delivery tests: runs the cloud thread on the data folder of
// ARWK_DATA_DIR against a given server, stores throws 0..count-1 (again after a restart;
// the outbox keeps each once) and ends with 0 once none is pending.
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "cloud.h"
#include "data_dir.h"
#include "jump_clock.h"

int main(int argc, char** argv) {
  using namespace arwk;
  std::string host, ca;
  int count = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--host") host = argv[i + 1];
    if (name == "--ca") ca = argv[i + 1];
    if (name == "--count") count = std::atoi(argv[i + 1]);
  }
  const char* data = std::getenv("ARWK_DATA_DIR");
  if (host.empty() || !data || count <= 0) {
    std::cerr << "usage: ARWK_DATA_DIR=DIR arwk-cloud-runner --host HOST:PORT --ca CA.pem --count N\n";
    return 2;
  }
  cloud_test::JumpClock clock;
  auto opened = outbox::Outbox::open(std::filesystem::path(data) / "outbox.sqlite");
  if (!opened) {
    std::cerr << opened.error() << "\n";
    return 3;
  }
  auto box = opened.value();
  cloud::CloudOptions options;
  options.endpoint = cloud::CloudEndpoint{host, ca};
  auto client = cloud::start("B1", box, std::nullopt, options);
  cloud::TransportContext context{"u1", "B1", "g1", "t1", 0.0};
  for (int i = 0; i < count; ++i) {
    nlohmann::json payload = {{"engineId", "e1"}, {"segment", "T20"}, {"dartNumber", i}};
    auto stored = cloud::enqueue(client, context, "throw-" + std::to_string(i), 1, "arwk.throw", payload);
    if (!stored) std::cerr << stored.error() << "\n";
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 240'000; ++i) {
    if (box->pending_count("u1", "B1") == 0) {
      cloud::stop(client, std::chrono::seconds(5));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 4;
}
