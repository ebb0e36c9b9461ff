/*
 * Runs a loopback TLS server that answers HTTP requests and WebSocket upgrades. start() begins an
 * accept thread, which gives each accepted socket its own thread in serve(); there a request is
 * recorded, matched by path to a handler and answered, or passed to serve_websocket(), which hands
 * the route's handler a WsPeer. One mutex guards the routes, request log, counters and descriptor
 * list, and changed_ wakes callers waiting for requests and reply delays cut short by stop().
 * WebSocket calls are asynchronous operations run to completion or timeout on the connection's own
 * thread. stop() shuts the sockets down and joins the threads, after which start() may be called
 * again.
 */
#include "fake_cloud.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace fake_cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Server::Impl {
  // Used by the acceptor alone; connections run on contexts of their own.
  asio::io_context io;
  // Shared by all connection threads, so it is fully set up in the constructor, before any of them
  // exists.
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::optional<tcp::acceptor> acceptor;
};

Server::Server(std::filesystem::path dir, ServerCert cert) : dir_(std::move(dir)), impl_(std::make_unique<Impl>()) {
  ca_ = std::make_unique<CertAuthority>("Arrowmark Test CA", dir_, "ca");
  switch (cert) {
    // The certificate is signed by ca_ and names the address the server listens on, so a client
    // that trusts ca_ accepts it.
    case ServerCert::Trusted:
      server_files_ = ca_->issue_server("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, dir_, "server");
      break;
    // The names match but the signer is a second authority, so a client that trusts only ca_ fails
    // on the chain.
    case ServerCert::OtherCa:
      other_ca_ = std::make_unique<CertAuthority>("Other Test CA", dir_, "other-ca");
      server_files_ = other_ca_->issue_server("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, dir_, "server");
      break;
    case ServerCert::WrongHost:
      server_files_ = ca_->issue_server("elsewhere.invalid", {"DNS:elsewhere.invalid"}, dir_, "server");
      break;
  }
  // With these versions disabled, TLS 1.2 is the lowest a client can negotiate.
  impl_->tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
  impl_->tls.use_certificate_chain_file(server_files_.cert.string());
  impl_->tls.use_private_key_file(server_files_.key.string(), asio::ssl::context::pem);
}

Server::~Server() { stop(); }

void Server::start(std::uint16_t port) {
  auto& acceptor = impl_->acceptor.emplace(impl_->io);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  // Port 0 lets the system pick a free port, so the real number is read back from the bound
  // socket.
  port_ = acceptor.local_endpoint().port();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the accept thread starts; left set by an earlier stop(), it would end the new
    // loop at its first connection.
    stopping_ = false;
  }
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

void Server::stop() {
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes stop() harmless before start() or when repeated, as when the destructor follows an
    // explicit stop().
    if (!acceptor_thread_.joinable()) return;
    stopping_ = true;
    // Shutting the sockets down wakes every blocked accept, read and write.
    ::shutdown(impl_->acceptor->native_handle(), SHUT_RDWR);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The accept thread is the only one that adds to connections_, so it is joined before the list
  // is taken.
  acceptor_thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  // Joined without the lock, because a connection thread needs the mutex to finish serve().
  for (auto& thread : connections) thread.join();
  boost::system::error_code ec;
  impl_->acceptor->close(ec);
  impl_->acceptor.reset();
}

void Server::accept_loop() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(impl_->io);
    impl_->acceptor->accept(socket, ec);
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock stop() holds while it shuts down open_fds_: a new socket is either
    // listed in time for that, or dropped here and closed by its destructor.
    if (stopping_) return;
    if (ec) continue;
    // Detaches the descriptor from the server's context so that serve() can attach it to its own.
    int fd = socket.release(ec);
    if (ec) continue;
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void Server::serve(int fd) {
  boost::system::error_code ec;
  // Each connection has an I/O context of its own, which its WebSocket polls run.
  asio::io_context io;
  tcp::socket socket(io);
  socket.assign(tcp::v4(), fd, ec);
  beast::ssl_stream<tcp::socket> stream(std::move(socket), impl_->tls);
  stream.handshake(asio::ssl::stream_base::server, ec);
  // A failed handshake is only counted: ec stays set, so the request loop is skipped and the
  // cleanup below still runs.
  if (ec) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tls_failures_;
    changed_.notify_all();
  }
  // Kept across requests, since a read may take in bytes that belong to the next one.
  beast::flat_buffer buffer;
  while (!ec) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    http::read(stream, buffer, parser, ec);
    if (ec) break;
    const auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // "/a?x=1" gives "/a"; with no '?', find returns npos and the whole target is kept.
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : message) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // Names are stored in lower case, so look them up that way; a repeated header keeps its last
      // value.
      request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    if (websocket::is_upgrade(message)) {
      serve_websocket(io, stream, message, request, fd);
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so wait_for_requests() can return while the reply is
      // still delayed or unsent.
      requests_.push_back(request);
    }
    changed_.notify_all();
    Reply reply = answer(request);
    // The delay comes first, so a connection closed without a reply can also be closed late.
    if (!wait_or_stop(reply.delay_ms) || reply.close_without_reply) break;

    http::response<http::string_body> response{static_cast<http::status>(reply.status), message.version()};
    response.set(http::field::server, "fake-cloud");
    response.set(http::field::content_type, reply.content_type);
    // Applied after the defaults, so a reply can replace the server and content type fields.
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    response.body() = reply.body;
    response.keep_alive(message.keep_alive());
    response.prepare_payload();
    // The header already carries the full Content-Length. With a 100-byte body and a limit of 10,
    // the client is told 100, gets 10 and then sees the connection end; a limit of 0 sends the
    // header alone.
    if (reply.close_after_bytes) {
      http::response_serializer<http::string_body> serializer{response};
      http::write_header(stream, serializer, ec);
      std::size_t part = std::min(*reply.close_after_bytes, reply.body.size());
      if (!ec) asio::write(stream, asio::buffer(reply.body.data(), part), ec);
      break;
    }
    http::write(stream, response, ec);
    if (!message.keep_alive()) break;
  }
  stream.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  std::lock_guard<std::mutex> lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  stream.next_layer().close(ec);
}

using TlsStream = beast::ssl_stream<tcp::socket>;

// State of one WebSocket connection, used from its own thread without a lock. At most one read is
// outstanding, tracked by reading and read_done; writes, pings and the close share op_done and
// op_ec, so they run one at a time.
struct WsPeer::Impl {
  asio::io_context& io;
  websocket::stream<TlsStream&>& ws;
  Request request;
  int fd;
  std::size_t pongs = 0;
  bool gone = false;
  beast::flat_buffer buffer{};
  bool reading = false;
  bool read_done = false;
  boost::system::error_code read_ec{};
  bool op_done = false;
  boost::system::error_code op_ec{};

  template <class Done>
  bool run_until(Done done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A context that ran out of work stays stopped and would run nothing more until restarted.
      if (io.stopped()) io.restart();
      if (io.run_one_until(deadline) == 0 && io.stopped() && !done()) return false;
    }
    return true;
  }

  template <class Start>
  bool run_op(Start start) {
    op_done = false;
    start([this](boost::system::error_code ec, auto&&...) {
      op_ec = ec;
      op_done = true;
    });
    // Has no time limit: a write to a client that does not read blocks until the client takes the
    // bytes or the socket is shut down, as stop() does.
    run_until([this] { return op_done; }, std::chrono::steady_clock::time_point::max());
    if (op_ec) gone = true;
    return !op_ec;
  }
};

const Request& WsPeer::request() const { return impl_.request; }

std::optional<std::string> WsPeer::read() { return read_for(std::chrono::hours(24)); }

// Returns nullopt both on timeout and when the connection has ended; alive() tells the two apart.
// After a timeout the read stays pending and the next call resumes it, so polling every 5 ms loses
// no part of a message.
std::optional<std::string> WsPeer::read_for(std::chrono::milliseconds timeout) {
  if (impl_.gone) return std::nullopt;
  if (!impl_.reading) {
    impl_.reading = true;
    impl_.read_done = false;
    impl_.ws.async_read(impl_.buffer, [this](boost::system::error_code ec, std::size_t) {
      impl_.read_ec = ec;
      impl_.read_done = true;
    });
  }
  if (!impl_.run_until([this] { return impl_.read_done; }, std::chrono::steady_clock::now() + timeout)) {
    return std::nullopt;
  }
  impl_.reading = false;
  if (impl_.read_ec) {
    impl_.gone = true;
    return std::nullopt;
  }
  std::string text = beast::buffers_to_string(impl_.buffer.data());
  // Emptied only once the read is done, as a pending read owns the buffer; without this the next
  // message would be appended to this one.
  impl_.buffer.consume(impl_.buffer.size());
  return text;
}

bool WsPeer::alive() const { return !impl_.gone; }

bool WsPeer::send_text(const std::string& text) {
  if (impl_.gone) return false;
  impl_.ws.text(true);
  return impl_.run_op([&](auto handler) { impl_.ws.async_write(asio::buffer(text), std::move(handler)); });
}

// Writes to the TLS stream beneath the WebSocket layer, so no framing is added and the caller
// supplies whole or deliberately broken frames. Ten bytes with a chunk of 4 go out as 4, 4 and 2,
// with the gap before the second and third; a chunk of 0 sends everything at once.
bool WsPeer::send_raw(const std::string& bytes, std::size_t chunk, std::chrono::milliseconds gap) {
  if (impl_.gone) return false;
  if (chunk == 0) chunk = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    if (at > 0 && gap.count() > 0) std::this_thread::sleep_for(gap);
    auto piece = asio::buffer(bytes.data() + at, std::min(chunk, bytes.size() - at));
    if (!impl_.run_op([&](auto handler) { asio::async_write(impl_.ws.next_layer(), piece, std::move(handler)); })) {
      return false;
    }
  }
  return true;
}

// Returns once the ping is written. The pong is counted later, when a read takes it in, so keep
// reading before checking pongs().
bool WsPeer::ping() {
  if (impl_.gone) return false;
  return impl_.run_op([&](auto handler) { impl_.ws.async_ping({}, std::move(handler)); });
}

std::size_t WsPeer::pongs() const { return impl_.pongs; }

void WsPeer::close() {
  if (impl_.gone) return;
  impl_.op_done = false;
  impl_.ws.async_close(websocket::close_code::normal, [this](boost::system::error_code ec) {
    impl_.op_ec = ec;
    impl_.op_done = true;
  });
  // Bounded, so a client that never answers the close frame cannot hold the thread for more than
  // about two seconds.
  impl_.run_until([this] { return impl_.op_done; }, std::chrono::steady_clock::now() + std::chrono::seconds(2));
  impl_.gone = true;
}

// Ends the connection with no close frame. Setting gone makes later calls, including the close()
// after the handler, return at once; the descriptor is only shut down here, since the stream's
// socket still owns it.
void WsPeer::drop() {
  impl_.gone = true;
  ::shutdown(impl_.fd, SHUT_RDWR);
}

// Builds an unmasked frame, as a server sends it. Opcode 1 with fin set gives a first byte of
// 0x81.
std::string ws_frame(const std::string& payload, unsigned opcode, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
  std::size_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<char>(n));
  } else if (n <= 0xFFFF) {
    // 126 announces a 16-bit length, high byte first: 300 bytes give 126, 0x01, 0x2C.
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n & 0xFF));
  } else {
    // 127 announces a 64-bit length, high byte first: 70000 ends in 0x01, 0x11, 0x70 after five
    // zero bytes.
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  return frame + payload;
}

template <class IoContext, class Stream, class Message>
void Server::serve_websocket(IoContext& io, Stream& stream, const Message& message, const Request& request,
                             int fd) {
  WsHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Upgrade requests join the same log as HTTP ones, even when no route matches.
    requests_.push_back(request);
    auto it = ws_routes_.find(request.path);
    if (it != ws_routes_.end()) handler = it->second;
  }
  changed_.notify_all();
  boost::system::error_code ec;
  if (!handler) {
    http::response<http::string_body> missing{http::status::not_found, message.version()};
    missing.body() = R"({"error":"not found"})";
    missing.prepare_payload();
    http::write(stream, missing, ec);
    return;
  }
  websocket::stream<TlsStream&> ws(stream);
  ws.read_message_max(64u << 20);
  // Sends each text message as a single frame, whatever its size.
  ws.auto_fragment(false);
  ws.accept(message, ec);
  if (ec) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts accepted upgrades only, and is not lowered when a connection ends.
    ++ws_connections_[request.path];
  }
  changed_.notify_all();
  WsPeer::Impl impl{io, ws, request, fd};
  ws.control_callback([&impl](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong) ++impl.pongs;
  });
  WsPeer peer(impl);
  // Runs without the lock, so the handler may call the server's own methods; its return ends the
  // connection.
  handler(peer);
  peer.close();
  // Cancelled operations finish before the stream goes.
  stream.next_layer().close(ec);
  // Pending handlers point into peer, impl and ws, so they must run while these locals still
  // exist.
  io.restart();
  io.run_for(std::chrono::milliseconds(200));
}

void Server::ws_route(const std::string& path, WsHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each connection runs a copy of the handler on its own thread, so copies may run at the same
  // time and must guard what they share. Replacing a route affects later upgrades only.
  ws_routes_[path] = std::move(handler);
}

std::size_t Server::ws_connections(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ws_connections_.find(path);
  return it == ws_connections_.end() ? 0 : it->second;
}

Reply Server::answer(const Request& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) handler = it->second;
  }
  if (!handler) {
    Reply missing;
    missing.status = 404;
    missing.body = R"({"error":"not found"})";
    return missing;
  }
  // Called on a copy with the lock released; script() handlers take the same mutex and would
  // deadlock otherwise.
  return handler(request);
}

bool Server::wait_or_stop(int delay_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate keeps the wait going when changed_ is notified for a new request rather than a
  // stop.
  if (delay_ms > 0) changed_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping_; });
  return !stopping_;
}

void Server::route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(handler);
}

void Server::route(const std::string& path, Reply reply) {
  route(path, [reply](const Request&) { return reply; });
}

void Server::script(const std::string& path, std::vector<Reply> replies) {
  auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
  // The position is shared because answer() copies the handler for each request; a plain captured
  // counter would start from 0 every time.
  auto next = std::make_shared<std::size_t>(0);
  route(path, [this, shared, next](const Request&) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shared->empty()) return Reply{};
    // The last reply repeats: with two replies, requests 1, 2 and 3 get the first, second and
    // second. An empty list gives a default Reply.
    std::size_t index = std::min(*next, shared->size() - 1);
    ++*next;
    return (*shared)[index];
  });
}

std::vector<Request> Server::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<Request> Server::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> out;
  for (const auto& request : requests_) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

void Server::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::size_t Server::tls_failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tls_failures_;
}

// Counts the matching requests logged since the last clear_requests(), including those that
// arrived before the call, so it may return true at once.
bool Server::wait_for_requests(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const Request& r) { return r.path == path; })) >= count;
  });
}

}  // namespace fake_cloud
