#pragma once
// A local fake of the cloud server: HTTPS on 127.0.0.1 with a test CA made at start,
// scripted routes that record every request and can delay, close mid-reply or answer any
// status. Each connection runs on a thread of its own; stop() ends them all.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pki.h"

namespace fake_cloud {

struct Request {
  std::string method;
  std::string target;                         // path with query, as sent
  std::string path;                           // target without the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Reply {
  unsigned status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;                           // wait before answering (stop() cuts it short)
  bool close_without_reply = false;           // close the connection instead of answering
  std::optional<std::size_t> close_after_bytes;  // announce the whole body, send this much, close
};

using Handler = std::function<Reply(const Request&)>;

// The server's side of one accepted WebSocket connection, used by its handler on the
// connection's own thread. Every call returns false (or none) once the connection is gone.
class WsPeer {
 public:
  struct Impl;
  explicit WsPeer(Impl& impl) : impl_(impl) {}
  const Request& request() const;
  // The next text or binary message; none when the client closed or the connection broke.
  std::optional<std::string> read();
  // The same, or none after the timeout; a message still arriving is kept for the next call.
  std::optional<std::string> read_for(std::chrono::milliseconds timeout);
  bool alive() const;
  bool send_text(const std::string& text);
  // Bytes written straight onto the TLS stream (hand-made frames), in pieces of `chunk`
  // bytes (0: all at once) with `gap` between the pieces.
  bool send_raw(const std::string& bytes, std::size_t chunk = 0, std::chrono::milliseconds gap = {});
  bool ping();
  std::size_t pongs() const;  // pongs seen by read() so far
  void close();               // a close frame
  void drop();                // TCP closed at once, without a close frame

 private:
  Impl& impl_;
};

using WsHandler = std::function<void(WsPeer&)>;

// An unmasked server frame (FIN set unless `fin` is false) with the payload.
std::string ws_frame(const std::string& payload, unsigned opcode = 1, bool fin = true);

// Which certificate the server shows.
enum class ServerCert {
  Trusted,    // signed by the test CA, for 127.0.0.1 and localhost
  OtherCa,    // for 127.0.0.1 and localhost, signed by a CA that the client does not trust
  WrongHost,  // signed by the test CA, but for another host name only
};

class Server {
 public:
  // Makes the test CA and the certificates in dir (created when missing).
  explicit Server(std::filesystem::path dir, ServerCert cert = ServerCert::Trusted);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 on a free port, or on the given one.
  void start(std::uint16_t port = 0);
  void stop();

  std::uint16_t port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The test CA's certificate, the trust anchor a client adds.
  std::filesystem::path ca_file() const { return ca_->files().cert; }

  // A route answers with the handler; a script answers its replies in turn and then
  // repeats the last. Unknown paths get 404 {"error":"not found"}.
  void route(const std::string& path, Handler handler);
  void route(const std::string& path, Reply reply);
  void script(const std::string& path, std::vector<Reply> replies);

  // WebSocket upgrades to path run the handler; the connection ends when it returns.
  void ws_route(const std::string& path, WsHandler handler);
  // Upgrades accepted so far on path.
  std::size_t ws_connections(const std::string& path) const;

  std::vector<Request> requests() const;
  std::vector<Request> requests(const std::string& path) const;
  void clear_requests();
  // TLS handshakes that failed (the client refused the certificate, or spoke no TLS).
  std::size_t tls_failures() const;
  // Waits until at least count requests reached path.
  bool wait_for_requests(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  void accept_loop();
  void serve(int fd);
  template <class IoContext, class Stream, class Message>
  void serve_websocket(IoContext& io, Stream& stream, const Message& message, const Request& request, int fd);
  Reply answer(const Request& request);
  bool wait_or_stop(int delay_ms);

  std::filesystem::path dir_;
  std::unique_ptr<CertAuthority> ca_;
  std::unique_ptr<CertAuthority> other_ca_;
  CertFiles server_files_;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Handler> routes_;
  std::map<std::string, WsHandler> ws_routes_;
  std::map<std::string, std::size_t> ws_connections_;
  std::vector<Request> requests_;
  std::size_t tls_failures_ = 0;
  std::vector<int> open_fds_;
  std::vector<std::thread> connections_;
  std::thread acceptor_thread_;
};

}  // namespace fake_cloud
