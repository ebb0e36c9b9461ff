#pragma once
// A WebSocket connection over TLS to the cloud host (Boost.Beast): connect with a limit per
// address, certificate-chain and host-name checks, message size limits, and a read that
// polls for a bounded time without ever giving up a partly received message.
// A connection belongs to one thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "https_client.h"
#include "outcome.h"
#include "status.h"

namespace arwk::cloud {

struct WsLimits {
  std::chrono::milliseconds connect{5'000};          // TCP connection, per address
  std::chrono::milliseconds handshake_read{8'000};   // each TLS and WebSocket handshake
  std::chrono::milliseconds handshake_write{5'000};  // the WebSocket upgrade request
  std::chrono::milliseconds read{20};                // a poll after the handshake
  std::chrono::milliseconds write{5'000};            // a message after the handshake
  std::size_t message_max_bytes = 1'048'576;         // an incoming message or frame
};

enum class WsEvent {
  Timeout,  // nothing complete arrived within the read limit
  Text,     // a text message, in data
  Binary,   // a binary message, in data
  Control,  // a ping or pong arrived (pings are answered)
  Closed,   // the server closed the connection
  Error,    // the connection failed; error holds the text
};

struct WsRead {
  WsEvent event = WsEvent::Timeout;
  std::string data;
  std::string error;
};

class WsConnection {
 public:
  ~WsConnection();
  WsConnection(const WsConnection&) = delete;
  WsConnection& operator=(const WsConnection&) = delete;

  // Waits at most the read limit. A message that is still arriving stays in progress and is
  // returned by a later call; the read is never cancelled.
  WsRead read();

  // One text (or binary) message, written out within the write limit. A write that runs out
  // of time ends the connection.
  Status send_text(std::string_view text);
  Status send_binary(const void* data, std::size_t size);

  // Lets queued control frames (answers to pings) go out.
  Status flush();

  void set_read_limit(std::chrono::milliseconds limit);
  void set_write_limit(std::chrono::milliseconds limit);

  // Sends a close frame, lets it go out, closes TLS and TCP; errors are ignored.
  void close();
  bool is_open() const;

  struct Impl;
  explicit WsConnection(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

inline constexpr std::uint16_t kCloudPort = 443;

// Opens "wss://" + endpoint host + path. The endpoint's port (host:port) replaces 443; its
// CA file is trusted beside the system's store.
Outcome<std::unique_ptr<WsConnection>> ws_connect(const CloudEndpoint& endpoint, std::string_view path,
                                                  const WsLimits& limits = {});

// Compact JSON with sorted keys as one text message.
Status ws_send_json(WsConnection& connection, const nlohmann::json& value);

}  // namespace arwk::cloud
