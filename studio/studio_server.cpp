// SPDX-License-Identifier: Apache-2.0
#include "studio/studio_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "studio/acceptor.h"
#include "studio/head_deadlines.h"
#include "studio/routes.h"

namespace HalvaneStudio {

namespace {

constexpr const char* plainText = "text/plain; charset=utf-8";

struct Refusal {
  unsigned status;
  std::string_view body;
};

constexpr Refusal badRequest{MHD_HTTP_BAD_REQUEST, "bad request\n"};
constexpr Refusal targetTooLong{MHD_HTTP_URI_TOO_LONG, "request target too long\n"};
constexpr Refusal headersTooLarge{MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "request headers too large\n"};
constexpr Refusal bodyTooLarge{MHD_HTTP_CONTENT_TOO_LARGE, "request body too large\n"};

// What the daemon's callbacks need besides the request; lives while the daemon runs.
struct Context {
  Context(const StudioServerLimits& limits, std::uint16_t port, int listenFd)
      : limits(limits), port(port), heads(limits.headDeadline, limits.maxWaitingForHead),
        acceptor(listenFd, limits.maxConnections) {}

  const StudioServerLimits limits;
  const std::uint16_t port;
  HeadDeadlines heads;
  Acceptor acceptor;
};

HeadDeadlines::Connection* tracked(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<HeadDeadlines::Connection*>(info->socket_context) : nullptr;
}

// Every connection waits for a head from its opening on.
void connectionChanged(void* data, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code) {
  auto& context = *static_cast<Context*>(data);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) *socketContext = context.heads.opened(info->connect_fd);
    return;
  }
  if (*socketContext) {
    context.heads.closed(static_cast<HeadDeadlines::Connection*>(*socketContext));
    *socketContext = nullptr;
  }
  context.acceptor.closed();
}

// After an answer a kept-alive connection waits for its next head. (One about to
// close waits too, briefly, until its close.)
void requestEnded(void* data, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
  if (HeadDeadlines::Connection* tracking = tracked(connection)) static_cast<Context*>(data)->heads.answered(tracking);
}

struct HeaderTally {
  std::size_t bytes = 0;
  std::size_t hosts = 0;
  std::optional<std::string_view> host;
  std::optional<std::string_view> contentLength;
  std::size_t contentLengths = 0;
  bool transferEncoding = false;
};

MHD_Result tallyHeader(void* data, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                       size_t valueSize) {
  auto* tally = static_cast<HeaderTally*>(data);
  const std::string_view name(key, keySize);
  const std::string_view text = value ? std::string_view(value, valueSize) : std::string_view{};
  tally->bytes += keySize + valueSize + 4;  // ": " and CRLF
  if (equalsIgnoringCase(name, MHD_HTTP_HEADER_HOST)) {
    ++tally->hosts;
    tally->host = text;
  } else if (equalsIgnoringCase(name, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
    tally->contentLength = text;
    ++tally->contentLengths;
  } else if (equalsIgnoringCase(name, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
    tally->transferEncoding = true;
  }
  return MHD_YES;
}

void addSecurityHeaders(MHD_Response* response) {
  MHD_add_response_header(response, "Content-Security-Policy", contentSecurityPolicy.data());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

// Bodies are compiled-in and live as long as the process.
MHD_Result send(MHD_Connection* connection, unsigned status, std::string_view contentType,
                std::string_view body, bool listsAllowedMethods, bool close) {
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  addSecurityHeaders(response);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(contentType).c_str());
  if (listsAllowedMethods) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allowedMethods.data());
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result refuse(MHD_Connection* connection, const Refusal& refusal) {
  return send(connection, refusal.status, plainText, refusal.body, false, true);
}

// A declared length that is all digits, or nullopt.
std::optional<std::size_t> declaredLength(std::string_view text) {
  // Nineteen digits always fit in 64 bits, so a longer length is refused before
  // it could wrap.
  if (text.size() > 19) return std::nullopt;
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// Splits an absolute-form target ("http://host:port/path") into its authority
// and path; an origin-form target is all path.
void splitTarget(std::string_view url, std::string_view& authority, std::string_view& path) {
  constexpr std::string_view scheme = "http://";
  path = url;
  if (url.size() < scheme.size() || !equalsIgnoringCase(url.substr(0, scheme.size()), scheme)) return;
  const std::string_view rest = url.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  authority = rest.substr(0, slash);
  path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
}

// Our answer from the request's method, target and Host.
MHD_Result route(MHD_Connection* connection, const Context& context, std::string_view target,
                 const char* method, const HeaderTally& tally, bool close) {
  std::string_view authority;
  std::string_view path;
  splitTarget(target, authority, path);
  // A repeated Host names no one server, so it never matches.
  std::optional<std::string_view> host;
  if (tally.hosts) host = tally.hosts == 1 ? *tally.host : std::string_view();
  const Reply reply = answer(method ? method : "", path, host, context.port, authority);
  return send(connection, reply.status, reply.contentType, reply.body, reply.listsAllowedMethods, close);
}

// The library calls this when a request's headers are in, and again once its
// body has arrived; an answer queued on either call is sent. A request without
// a body is answered on the second call, since one answered on the first counts
// as cut short and loses its connection. A request with a body is answered on
// the first, so that its body is never read: the library closes the connection
// after the answer instead.
MHD_Result handleRequest(void* data, MHD_Connection* connection, const char* url, const char* method,
                         const char*, const char*, size_t*, void** requestState) {
  static int headersPassed;  // marks a request waiting for its second call
  auto& context = *static_cast<Context*>(data);
  const std::string_view target = url ? url : "";
  HeaderTally tally;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, tallyHeader, &tally);
  if (*requestState == &headersPassed) return route(connection, context, target, method, tally, false);
  if (HeadDeadlines::Connection* tracking = tracked(connection)) context.heads.headArrived(tracking);

  const StudioServerLimits& limits = context.limits;
  if (target.size() > limits.maxTarget) return refuse(connection, targetTooLong);
  if (tally.bytes > limits.maxHeaders) return refuse(connection, headersTooLarge);
  std::optional<std::size_t> bodyLength;
  if (tally.contentLength) {
    bodyLength = declaredLength(*tally.contentLength);
    // Two framings at once, or two lengths, is how requests are smuggled past a proxy.
    if (!bodyLength || tally.transferEncoding || tally.contentLengths > 1) return refuse(connection, badRequest);
    if (*bodyLength > limits.largeBody) return refuse(connection, bodyTooLarge);
  }
  if (tally.transferEncoding || (bodyLength && *bodyLength > 0)) {
    return route(connection, context, target, method, tally, true);
  }
  *requestState = &headersPassed;
  return MHD_YES;
}

// Paths are matched as sent: no page's name needs escaping, and an escaped NUL
// or "/" must not turn into one of them.
size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

std::string oneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

StudioServer::StudioServer(StudioServerLimits limits) : limits_(limits) {}

StudioServer::~StudioServer() { stop(); }

std::uint16_t StudioServer::start(std::uint16_t port) {
  if (daemon_) throw std::runtime_error("the studio server is already listening");
  const std::string where = "127.0.0.1:" + std::to_string(port);
  auto fail = [&](int fd, const std::string& reason) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on " + where + ": " + oneLine(reason));
  };

  // Our own socket: bound to the loopback address only, with a backlog that
  // holds a burst of hundreds while every connection slot is taken.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) fail(fd, std::strerror(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, limits_.listenBacklog) != 0) {
    fail(fd, std::strerror(errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail(fd, std::strerror(errno));
  const std::uint16_t bound = ntohs(address.sin_port);

  auto* context = new Context(limits_, bound, fd);
  // poll(), not epoll: with epoll the library (0.9.75) reads edge-triggered and
  // takes a short read for an empty socket, so a client's end that arrives with
  // its last requests goes unseen until the idle timeout. poll() reports it.
  // Our acceptor, not the library, takes the connections off the socket and
  // keeps the connection limit; the library's own limit is only a backstop.
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr,
      handleRequest, context,
      MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections + 64,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idleTimeout.count()),
      MHD_OPTION_UNESCAPE_CALLBACK, keepEscapes, nullptr,
      MHD_OPTION_NOTIFY_CONNECTION, connectionChanged, context,
      MHD_OPTION_NOTIFY_COMPLETED, requestEnded, context,
      MHD_OPTION_END);
  if (!daemon_) {
    delete context;
    fail(fd, "the HTTP server could not start");
  }
  MHD_Daemon* daemon = daemon_;
  context->acceptor.start([daemon](int client, const sockaddr* from, socklen_t length) {
    return MHD_add_connection(daemon, client, from, length) == MHD_YES;
  });
  context_ = context;
  listenFd_ = fd;
  port_ = bound;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  addresses_ = {std::string(text) + ":" + std::to_string(port_)};
  return port_;
}

void StudioServer::stop() {
  if (!daemon_) return;
  auto* context = static_cast<Context*>(context_);
  context->acceptor.stop();
  // Closes every connection and joins the library's thread.
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  delete context;
  context_ = nullptr;
  ::close(listenFd_);
  listenFd_ = -1;
  port_ = 0;
  addresses_.clear();
}

StudioServerThread::StudioServerThread(std::uint16_t port, StudioServerLimits limits) : server_(limits) {
  server_.start(port);
}

}  // namespace HalvaneStudio
