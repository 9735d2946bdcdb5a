// SPDX-License-Identifier: Apache-2.0
// Hostile and odd requests over real sockets: the status each gets, whether it
// carries the four headers, and whether its connection is kept or closed. The
// server's idle timeout is far longer than any wait here, so a close seen is
// the server's answer to the request, not a timer.

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library_faults.h"
#include "raw_http.h"
#include "studio/assets.h"
#include "studio/routes.h"
#include "studio/studio_server.h"

namespace {

using namespace std::chrono_literals;
using HalvaneStudio::StudioServerLimits;
using HalvaneStudio::StudioServerThread;
using StudioTestKit::HttpResponse;
using StudioTestKit::eventually;
using StudioTestKit::LoopbackConnection;
using StudioTestKit::parseResponse;

// Only the idle timeout changes; the sizes in the table below are tested against the limits the
// server has by default.
StudioServerLimits patientLimits() {
  StudioServerLimits limits;
  limits.idleTimeout = 600s;
  return limits;
}

// The expected length comes from the asset itself, so editing a page does not break the tests. The
// path must name an existing asset, as the result is dereferenced at once.
std::string pageSize(const char* path) { return std::to_string(HalvaneStudio::findAsset(path)->body.size()); }

void expectFourHeaders(const HttpResponse& r) {
  EXPECT_EQ(r.header("content-security-policy"), HalvaneStudio::contentSecurityPolicy);
  EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.header("cache-control"), "no-store");
  EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
}

// Chooses which checks an answer gets: the exact headers for ours, or a short text without pieces
// of the request for the library's.
enum class Answer {
  ours,     // our handler's answer: the four headers and a plain-text line
  library,  // refused by the HTTP library before any handler of ours runs
};

// A kept connection is proved by a second request on it, a closed one by reading up to its close.
enum class Then { kept, closed };

struct LimitCase {
  const char* name;
  std::string head;       // the request up to and including its blank line
  // May be shorter than the Content-Length in the head: the 256 MB case sends only 65536 bytes, so
  // the answer has to come without the rest.
  std::string bodyBytes;  // sent after the head, if any
  int status;
  Answer by;
  Then then;
  // Matters only while libraryDoublesItsContentLengthRefusal is set; otherwise these rows must
  // give one whole answer like the others.
  bool refusedTwiceByLibrary = false;  // a Content-Length the library cannot read
};

class StudioRequestLimits : public ::testing::Test {
 protected:
  // Members are initialised in this order, and port needs the running server just as host needs
  // port, so they must not be reordered. Each TEST_F gets a fresh fixture and with it a server of
  // its own.
  StudioServerThread server{0, patientLimits()};
  std::uint16_t port = server.port();
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

  // extra holds whole header lines, each with its own CRLF, such as "Range: bytes=0-9\r\n"; the
  // last CRLF here is the blank line that ends the head.
  std::string get(const std::string& target, const std::string& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\n" + host + extra + "\r\n";
  }
  std::string post(const std::string& extra) { return "POST /ide HTTP/1.1\r\n" + host + extra + "\r\n"; }
};

TEST_F(StudioRequestLimits, EachRequestGetsItsStatusHeadersAndConnectionFate) {
  // 16184 bytes of padding leave 200 for the header's name, the Host line and the line ends, so
  // all the headers together stay under 16384. The next one has 16394 bytes of padding and is over
  // by itself.
  const std::string headerOf16k = "X-Pad: " + std::string(16 * 1024 - 200, 'h') + "\r\n";
  const std::string headerOver16k = "X-Pad: " + std::string(16 * 1024 + 10, 'h') + "\r\n";
  std::string manyRanges = "Range: bytes=0-";
  // The first range and these 1999 make 2,000, each asking for the whole page.
  for (int i = 0; i < 1999; ++i) manyRanges += ",0-";
  manyRanges += "\r\n";
  std::string junk;
  // 37 has no factor in common with 256, so every 256 steps produce each byte value once, NUL, CR
  // and LF included. The 1024 bytes are the same on every run, so a failure can be repeated.
  for (int i = 0; i < 1024; ++i) junk += static_cast<char>(i * 37 % 256);

  // Rows stand in pairs around each limit, so moving a limit by one byte shows. A declared body of
  // 65536 still gets 405 and 65537 gets 413; a target of "/" and 8191 letters is exactly 8192
  // bytes and gets 404, and one letter more gets 414. The 20-digit length is 2 to the power of 64,
  // one more than 64 bits can hold.
  const std::vector<LimitCase> cases = {
      {"plain GET", get("/ide"), "", 200, Answer::ours, Then::kept},
      {"unknown path", get("/nowhere"), "", 404, Answer::ours, Then::kept},
      {"no Host", "GET /ide HTTP/1.1\r\n\r\n", "", 400, Answer::ours, Then::kept},
      // Bodies: answered from the head, never read, and the connection closed
      // because the body's bytes are still on it.
      {"small POST", post("Content-Length: 5\r\n"), "hello", 405, Answer::ours, Then::closed},
      {"POST just under the large mark", post("Content-Length: 65536\r\n"), std::string(4096, 'b'), 405,
       Answer::ours, Then::closed},
      {"POST over the large mark", post("Content-Length: 65537\r\n"), std::string(4096, 'b'), 413, Answer::ours,
       Then::closed},
      {"256 MB POST", post("Content-Length: 268435456\r\n"), std::string(65536, 'b'), 413, Answer::ours,
       Then::closed},
      {"chunked POST", post("Transfer-Encoding: chunked\r\n"), "1000\r\n" + std::string(4096, 'c'), 405,
       Answer::ours, Then::closed},
      {"chunked POST with a bad chunk size", post("Transfer-Encoding: chunked\r\n"), "zz\r\n", 405, Answer::ours,
       Then::closed},
      {"GET with a body", get("/ide", "Content-Length: 10\r\n"), "0123456789", 200, Answer::ours, Then::closed},
      {"Content-Length with chunked", post("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"), "0\r\n\r\n",
       400, Answer::ours, Then::closed},
      {"Content-Length with chunked on a GET", get("/ide", "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n"),
       "0\r\n\r\n", 400, Answer::ours, Then::closed},
      {"two Content-Lengths", post("Content-Length: 5\r\nContent-Length: 6\r\n"), "hello!", 400, Answer::ours,
       Then::closed},
      {"negative Content-Length", post("Content-Length: -1\r\n"), "", 400, Answer::library, Then::closed, true},
      {"Content-Length not a number", get("/ide", "Content-Length: 1x\r\n"), "", 400, Answer::library,
       Then::closed, true},
      {"Content-Length of 20 digits", post("Content-Length: 18446744073709551616\r\n"), "", 413, Answer::library,
       Then::closed, true},
      // Target and header sizes.
      {"8 KB target", get("/" + std::string(8 * 1024 - 1, 't')), "", 404, Answer::ours, Then::kept},
      {"target just over 8 KB", get("/" + std::string(8 * 1024, 't')), "", 414, Answer::ours, Then::closed},
      {"64 KB target", get("/" + std::string(64 * 1024, 't')), "", 414, Answer::library, Then::closed},
      {"16 KB of headers", get("/ide", headerOf16k), "", 200, Answer::ours, Then::kept},
      {"headers just over 16 KB", get("/ide", headerOver16k), "", 431, Answer::ours, Then::closed},
      {"64 KB header", get("/ide", "X-Pad: " + std::string(64 * 1024, 'h') + "\r\n"), "", 431, Answer::library,
       Then::closed},
      {"1 MB header", get("/ide", "X-Pad: " + std::string(1 << 20, 'h') + "\r\n"), "", 431, Answer::library,
       Then::closed},
      // Malformed requests: refused at once, and the connection closed.
      {"HTTP/0.9 request", "GET /ide\r\n\r\n", "", 400, Answer::library, Then::closed},
      {"bare CR line ends", "GET /ide HTTP/1.1\r" + host + "\r\n", "", 400, Answer::library, Then::closed},
      {"header without a colon", "GET /ide HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", "", 400, Answer::library,
       Then::closed},
      {"random bytes", junk + "\r\n\r\n", "", 400, Answer::library, Then::closed},
      {"HTTP/2.0 request line", "GET /ide HTTP/2.0\r\n" + host + "\r\n", "", 505, Answer::library, Then::closed},
      // Ranges are ignored: the whole page, however many ranges are asked for.
      {"one range", get("/ide", "Range: bytes=0-9\r\n"), "", 200, Answer::ours, Then::kept},
      {"2,000 overlapping ranges", get("/ide", manyRanges), "", 200, Answer::ours, Then::kept},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own connection, but all share one server, so damage done by one case can
    // show in a later one.
    LoopbackConnection connection(port);
    // A large body may be refused while it is still being sent.
    connection.send(c.head + c.bodyBytes);
    // Stays empty for kept connections, where the search for a second status line further down
    // then finds nothing.
    std::string received;
    std::optional<HttpResponse> r;
    // A closed case is read to its end first and parsed from those bytes, so anything sent after
    // the answer is seen too. A kept case must stop at the end of its one answer, as the
    // connection is used again below.
    if (c.then == Then::closed) {
      ASSERT_TRUE(connection.waitForClose(&received)) << "the connection was kept open";
      // Everything up to the close: one whole answer and nothing after it.
      if (c.refusedTwiceByLibrary && StudioTestKit::libraryDoublesItsContentLengthRefusal) {
        EXPECT_TRUE(StudioTestKit::isDoubledContentLengthRefusal(received)) << "not the library's known fault:\n"
                                                                           << received;
      } else {
        // No case sends a HEAD, so bodiless answers are not allowed here, and a head written twice
        // counts as a fault.
        const StudioTestKit::AnswerStream stream = StudioTestKit::splitAnswers(received);
        EXPECT_EQ(stream.fault, "") << received;
        EXPECT_EQ(stream.answers.size(), 1u);
      }
      r = parseResponse(received);
      ASSERT_TRUE(r) << "no answer before the close: " << received.substr(0, 80);
    } else {
      r = connection.readResponse();
      ASSERT_TRUE(r) << "no answer";
    }
    EXPECT_EQ(r->status, c.status);
    if (c.by == Answer::ours) {
      // One whole answer, whatever bytes followed the head.
      EXPECT_EQ(r->header("content-length"), std::to_string(r->body.size()));
      // Starting at 1 skips the answer's own status line at position 0.
      EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos);
      expectFourHeaders(*r);
      if (c.status >= 400) {
        EXPECT_EQ(r->header("content-type"), "text/plain; charset=utf-8");
      }
      if (c.status == 405) {
        EXPECT_EQ(r->header("allow"), "GET, HEAD");
      }
    } else {
      // The library's own refusal: a fixed text that repeats nothing of the request.
      EXPECT_LT(r->body.size(), 400u);
      // "ide" and "Pad" come from the target and the padding header that these cases send, so
      // finding either would mean the request was echoed.
      EXPECT_EQ(r->body.find("ide"), std::string::npos);
      EXPECT_EQ(r->body.find("Pad"), std::string::npos);
    }
    // Every case that expects 200 asks for /ide; a new one for another page would need its own
    // size here. The range cases rely on this to show that the full page came back.
    if (c.status == 200) {
      EXPECT_EQ(r->header("content-length"), pageSize("/ide"));
    }
    if (c.then == Then::kept) {
      // This also fails if bytes of the first request were left over and taken as the start of the
      // next.
      ASSERT_TRUE(connection.send(get("/halvane")));
      const auto next = connection.readResponse();
      ASSERT_TRUE(next) << "the connection was not kept for a second request";
      EXPECT_EQ(next->status, 200);
    }
  }
  // After all the refusals the server must still serve a fresh connection.
  EXPECT_EQ(StudioTestKit::fetch(port, "GET", "/ide").status, 200);
}

TEST_F(StudioRequestLimits, PipelinedRequestsBeforeAHalfCloseAreAllAnswered) {
  for (const int count : {2, 10, 50}) {
    SCOPED_TRACE(count);
    std::string requests;
    // The two pages alternate, so an answer out of turn shows as a wrong length below, as long as
    // the pages differ in size.
    for (int i = 0; i < count; ++i) requests += get(i % 2 ? "/halvane" : "/ide");
    LoopbackConnection connection(port);
    ASSERT_TRUE(connection.send(requests));
    // The end of the stream is sent before any answer is read, so the server may meet it with
    // requests still unanswered; it has to answer them before it closes.
    connection.closeWrite();
    for (int i = 0; i < count; ++i) {
      const auto r = connection.readResponse();
      ASSERT_TRUE(r) << "answer " << i << " of " << count;
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->header("content-length"), pageSize(i % 2 ? "/halvane" : "/ide"));
      expectFourHeaders(*r);
    }
    // Whatever comes after the expected answers lands here, so an extra or repeated answer fails
    // the test.
    std::string rest;
    EXPECT_TRUE(connection.waitForClose(&rest)) << "kept open after the client's end";
    EXPECT_TRUE(rest.empty()) << "more than " << count << " answers";
  }
}

TEST_F(StudioRequestLimits, KeptAliveConnectionsEndedByFinOrResetAreReleased) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "RST" : "FIN");
    std::vector<std::unique_ptr<LoopbackConnection>> clients;
    for (int i = 0; i < 20; ++i) {
      clients.push_back(std::make_unique<LoopbackConnection>(port));
      ASSERT_TRUE(clients.back()->send(get("/ide")));
      const auto r = clients.back()->readResponse();
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      if (reset) {
        // Lingering switched on with a time of zero makes the close send a reset instead of a
        // normal end. It is set after the answer has been read and takes effect when
        // clients.clear() destroys the connections.
        const linger abort{1, 0};
        ::setsockopt(clients.back()->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
    }
    // Counting all 20 first gives the later zero its meaning: they were held and then released.
    // The reset round also starts from none, because the round before it waited for zero.
    EXPECT_EQ(StudioTestKit::serverSockets(port), 20u);
    clients.clear();
    // The server notices the closes on its own thread, hence the polling. The guard of 20 s is far
    // below the idle timeout of 600 s, so a timer cannot be what releases them.
    EXPECT_TRUE(eventually([&] { return StudioTestKit::serverSockets(port) == 0; }))
        << StudioTestKit::serverSockets(port) << " connections still held";
  }
  EXPECT_EQ(StudioTestKit::fetch(port, "GET", "/ide").status, 200);
}

}  // namespace
