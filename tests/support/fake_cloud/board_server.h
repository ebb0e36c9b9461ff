#pragma once
// A scripted "/ws/board" on the fake cloud server: it records what each connection sends,
// grants the link, answers context requests, acknowledges transport messages (storing each
// transportId once, in order of first receipt), can drop connections by a seeded plan, and
// sends what a test queues for a connection.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_cloud.h"

namespace cloud_test {

class BoardServer {
 public:
  enum class Drop { None, BeforeAck, AfterAck, MidFrame };

  struct Received {
    int connection = 0;
    nlohmann::json message;
  };

  // Read by the connection threads while a test changes them.
  std::atomic<bool> grant{true};           // answer the hello with auth_ok
  std::atomic<bool> answer_context{true};  // answer "board_transport_context" requests
  std::atomic<bool> acknowledge{true};     // answer transport messages with arwk_ack
  nlohmann::json context = {{"gameSessionId", "g1"}, {"turnId", "t1"}};
  // Asked for each transport message received (its running number over all connections).
  std::function<Drop(std::size_t)> drop_plan;
  // Told of every message as it arrives, on the connection's thread; set before install.
  std::function<void(int connection, const nlohmann::json& message)> on_received;

  void install(fake_cloud::Server& server, const std::string& path = "/ws/board") {
    server.ws_route(path, [this](fake_cloud::WsPeer& peer) { serve(peer); });
  }

  // Sent by the given connection (1 = the first) as soon as it runs.
  void push(int connection, nlohmann::json message) {
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_[connection].push_back(message.dump());
  }
  void push_raw(int connection, std::string frame_bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_outgoing_[connection].push_back(std::move(frame_bytes));
  }

  std::vector<Received> received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // Messages of one type (all connections, or one).
  std::vector<nlohmann::json> of_type(const std::string& type, int connection = 0) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : received()) {
      if ((connection == 0 || r.connection == connection) && r.message.value("type", "") == type) {
        out.push_back(r.message);
      }
    }
    return out;
  }
  std::vector<nlohmann::json> transport_messages(int connection = 0) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : received()) {
      if ((connection == 0 || r.connection == connection) && r.message.contains("transportId")) {
        out.push_back(r.message);
      }
    }
    return out;
  }
  std::vector<std::string> stored_ids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
  }
  std::size_t receipts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receipts_;
  }
  int connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }
  std::size_t drops() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return drops_;
  }

  // Waits (real time, in short slices) until the predicate holds.
  static bool wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  void record(int connection, const nlohmann::json& message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back({connection, message});
    }
    if (on_received) on_received(connection, message);
  }

  void send_queued(fake_cloud::WsPeer& peer, int connection) {
    std::vector<std::string> texts, raws;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      texts.swap(outgoing_[connection]);
      raws.swap(raw_outgoing_[connection]);
    }
    for (const auto& text : texts) peer.send_text(text);
    for (const auto& raw : raws) peer.send_raw(raw);
  }

  // False when the connection is to end.
  bool answer_transport(fake_cloud::WsPeer& peer, const nlohmann::json& message) {
    std::string id = message.value("transportId", "");
    std::size_t number;
    bool first;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      number = receipts_++;
      first = seen_.insert(id).second;
      if (first) stored_.push_back(id);
    }
    if (!acknowledge) return true;
    Drop drop = drop_plan ? drop_plan(number) : Drop::None;
    if (drop != Drop::None) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++drops_;
    }
    if (drop == Drop::BeforeAck) return false;
    nlohmann::json ack = {{"type", "arwk_ack"},
                          {"transportId", id},
                          {"kind", message.value("kind", "")},
                          {"engineId", message.contains("data") ? message["data"].value("engineId", nlohmann::json())
                                                                : nlohmann::json()},
                          {"status", first ? "applied" : "duplicate"}};
    if (drop == Drop::MidFrame) {
      std::string frame = fake_cloud::ws_frame(ack.dump());
      peer.send_raw(frame.substr(0, frame.size() / 2));
      return false;
    }
    peer.send_text(ack.dump());
    return drop != Drop::AfterAck;
  }

  void serve(fake_cloud::WsPeer& peer) {
    int connection;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connection = ++connections_;
    }
    while (peer.alive()) {
      send_queued(peer, connection);
      auto text = peer.read_for(std::chrono::milliseconds(5));
      if (!text) continue;
      nlohmann::json message = nlohmann::json::parse(*text, nullptr, false);
      record(connection, message);
      std::string type = message.is_object() ? message.value("type", "") : "";
      if (type == "auth") {
        if (grant) {
          peer.send_text(nlohmann::json{{"type", "auth_ok"}, {"boardTransportVersion", 1},
                                        {"boardTransportGrant", "grant-1"}}
                             .dump());
        }
      } else if (type == "board_transport_context") {
        if (answer_context) {
          nlohmann::json reply = context;
          reply["type"] = "board_transport_context";
          peer.send_text(reply.dump());
        }
      } else if (message.is_object() && message.contains("transportId")) {
        if (!answer_transport(peer, message)) {
          peer.drop();
          return;
        }
      }
    }
  }

  mutable std::mutex mutex_;
  std::map<int, std::vector<std::string>> outgoing_;
  std::map<int, std::vector<std::string>> raw_outgoing_;
  std::vector<Received> received_;
  std::set<std::string> seen_;
  std::vector<std::string> stored_;
  std::size_t receipts_ = 0;
  std::size_t drops_ = 0;
  int connections_ = 0;
};

}  // namespace cloud_test
