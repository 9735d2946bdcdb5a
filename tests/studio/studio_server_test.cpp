// SPDX-License-Identifier: Apache-2.0
// The studio server run in-process on an OS-chosen port, spoken to over raw
// loopback sockets.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "raw_http.h"
#include "studio/routes.h"
#include "studio/studio_server.h"

namespace {

using HalvaneStudio::StudioServerThread;
using StudioTestKit::exchange;
using StudioTestKit::fetch;
using StudioTestKit::HttpResponse;
using StudioTestKit::parseResponse;

// Sends requests to a running server and checks the bytes that come back: status, headers, body,
// and whether it still answers after bad input. Googletest builds a new fixture for each test, so
// every TEST_F has its own server and port, stopped when the fixture is destroyed. Most tests walk
// a table of cases, send each through fetch or exchange and compare the parsed answer.
// expectGuarded holds the header rules shared by pages and errors, and expectStillServing opens
// with a good request after a bad one. The lifecycle test creates its servers itself because it
// has to control when each one ends.
class StudioServerTest : public ::testing::Test {
 protected:
  StudioServerThread server;
  std::uint16_t port() const { return server.port(); }

  // The four headers every answer carries, whoever wrote it; an error answer
  // also says in a line of plain text what went wrong.
  static void expectGuarded(const HttpResponse& r, const std::string& name) {
    EXPECT_EQ(r.header("content-security-policy"), HalvaneStudio::contentSecurityPolicy) << name;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << name;
    EXPECT_EQ(r.header("cache-control"), "no-store") << name;
    EXPECT_EQ(r.header("referrer-policy"), "no-referrer") << name;
    if (r.status >= 400) {
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << name;
      EXPECT_FALSE(r.body.empty()) << name;
      // The short limit and the ban on '<' keep an HTML error page or an echoed tag from passing
      // as our plain line.
      EXPECT_LT(r.body.size(), 80u) << name;
      EXPECT_EQ(r.body.find('<'), std::string::npos) << name;
    }
  }

  void expectStillServing(const std::string& after) {
    const HttpResponse ok = fetch(port(), "GET", "/ide");
    EXPECT_EQ(ok.status, 200) << "a good request failed after " << after;
  }
};

// Only the 26 ASCII letters fold: bytes 0x20 apart that are not letters, and
// letters outside ASCII, stay different.
TEST(StudioRoutes, CaseInsensitiveEqualityFoldsAsciiLettersOnly) {
  // '[' is 0x5B and '{' is 0x7B, so a fold that merely sets bit 0x20 would call them equal. The
  // \xC3 pair is a UTF-8 capital and small e with acute, whose second bytes also differ by 0x20.
  // The last pair gives its length because a bare literal would end at the NUL.
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"localhost", "LocalHost", true},
      {"CONTENT-LENGTH", "content-length", true},
      {"http://", "HTTP://", true},
      {"ab", "abc", false},
      {"a", "b", false},
      {"[", "{", false},
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},
      {std::string_view("a\0", 2), std::string_view("A\0", 2), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HalvaneStudio::equalsIgnoringCase(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
    // The swapped call catches a fold applied to one argument only.
    EXPECT_EQ(HalvaneStudio::equalsIgnoringCase(c.b, c.a), c.equal) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

// Every non-loopback IPv4 address of this machine.
std::vector<in_addr> externalAddresses() {
  std::vector<in_addr> found;
  ifaddrs* list = nullptr;
  // An empty list, from a failure here or on a machine with loopback alone, leaves the caller's
  // connect loop with nothing to try.
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface may have no address, and the list also holds other families, so both checks
    // must come before the cast below.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) != 127) found.push_back(address);
  }
  // The addresses were copied by value, so the list can be freed before they are used.
  freeifaddrs(list);
  return found;
}

TEST_F(StudioServerTest, ListensOnTheLoopbackAddressOnly) {
  ASSERT_NE(port(), 0);
  // Comparing the whole list also fails on a second listener, such as one on IPv6.
  EXPECT_EQ(server.listeningAddresses(),
            std::vector<std::string>{"127.0.0.1:" + std::to_string(port())});

  // The same port on any other address of the machine must refuse the connection.
  for (const in_addr& address : externalAddresses()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port());
    target.sin_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target), 0)
        << "reachable on " << text;
    ::close(fd);
  }
}

struct RouteCase {
  const char* path;
  const char* contentType;
  std::vector<const char*> mustContain;
};

TEST_F(StudioServerTest, RoutesServeTheirCompiledInAssetsWithStrictHeaders) {
  // The entries with a query show that it plays no part in choosing the route. The script's
  // needles include the names that the page's callers use and the eight digits that end each seal
  // expected in the script test.
  const std::vector<RouteCase> cases = {
      {"/ide", "text/html; charset=utf-8",
       {"<script src=\"/assets/studio.js\" defer></script>", "href=\"/assets/studio.css\"",
        "id=\"study-figure\"", "id=\"tuple-values\"", "Waiting for the pocket cell"}},
      {"/halvane", "text/html; charset=utf-8",
       {"<script src=\"/assets/studio.js\" defer></script>", "id=\"scenario-key\"",
        "Waiting for the pocket cell"}},
      {"/halvane?scenario=hurricane", "text/html; charset=utf-8", {"id=\"scenario-key\""}},
      {"/ide?x=1", "text/html; charset=utf-8", {"data-page=\"ide\""}},
      {"/assets/studio.js", "text/javascript; charset=utf-8",
       {"'__zorivePocketBridge'", "ingestNativeTuple", "'__halvaneStudio'", "sealOf",
        "lastTuple", "'8983184c'", "hashchange", "URLSearchParams"}},
      {"/assets/studio.css", "text/css; charset=utf-8", {"rgb(4, 9, 20)", "rgb(9, 18, 34)"}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse r = fetch(port(), "GET", c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), c.contentType);
    EXPECT_EQ(r.header("content-security-policy"), HalvaneStudio::contentSecurityPolicy);
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(r.header("cache-control"), "no-store");
    // Compares the announced length with the bytes received, so a shortened body is noticed.
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    for (const char* needle : c.mustContain) {
      EXPECT_NE(r.body.find(needle), std::string::npos) << "missing " << needle;
    }
    // Nothing is fetched from anywhere else, and the pages carry no inline code.
    for (const char* outside : {"http:", "https:", "//cdn", "@import", "url(", "<style", "style=",
                                "onload=", "onclick="}) {
      // This searches the raw text, so a full web address fails even inside a comment or as an XML
      // namespace.
      EXPECT_EQ(r.body.find(outside), std::string::npos) << "contains " << outside;
    }
  }
}

TEST_F(StudioServerTest, PageHtmlLoadsScriptOnlyFromItsOwnOrigin) {
  const HttpResponse page = fetch(port(), "GET", "/ide");
  std::size_t scripts = 0;
  // Searching on from at + 1 steps past the current hit; from at itself the loop would never end.
  for (std::size_t at = page.body.find("<script"); at != std::string::npos;
       at = page.body.find("<script", at + 1)) {
    ++scripts;
    // The closing bracket is left out so that attributes such as defer may follow.
    const std::string_view own = "<script src=\"/assets/studio.js\"";
    EXPECT_EQ(page.body.compare(at, own.size(), own), 0)
        << "inline or foreign script at " << at;
  }
  // Without this count, a page with no script at all would pass the loop above.
  EXPECT_EQ(scripts, 1u);
  const std::string csp = page.header("content-security-policy");
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  // Covers 'unsafe-inline' and 'unsafe-eval' alike.
  EXPECT_EQ(csp.find("unsafe"), std::string::npos);
}

TEST_F(StudioServerTest, HeadSendsTheHeadersOfGetWithoutABody) {
  for (const char* path : {"/ide", "/halvane", "/assets/studio.js"}) {
    SCOPED_TRACE(path);
    const HttpResponse get = fetch(port(), "GET", path);
    const HttpResponse head = fetch(port(), "HEAD", path);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-type"), get.header("content-type"));
    // HEAD announces the size of the body that GET delivers, not the zero bytes it sends itself.
    EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.header("content-security-policy"), get.header("content-security-policy"));
    EXPECT_TRUE(head.body.empty()) << head.body.size() << " body bytes after HEAD";
  }
}

struct StatusCase {
  const char* name;
  const char* method;
  // Target and host are strings, not literals, because many cases splice in the port known only at
  // run time.
  std::string target;
  std::string host;  // empty: the server's own 127.0.0.1:<port>
  int status;
};

TEST_F(StudioServerTest, AnswersUnknownPathsMethodsAndHostsWithErrors) {
  const std::string p = std::to_string(port());
  // The table also fixes the order of checks: a foreign host gets 400 even on an unknown path. In
  // the absolute-form cases the Host header is our own, so it is the authority in the target that
  // must be refused. A missing port means 80, hence 400. The neighbouring port is port - 1, for
  // example 39999 for 40000, with 2 standing in when the port is 1 so that 0 is never used.
  const std::vector<StatusCase> cases = {
      {"root", "GET", "/", "", 404},
      {"trailing slash", "GET", "/ide/", "", 404},
      {"upper case", "GET", "/IDE", "", 404},
      {"sub path", "GET", "/halvane/x", "", 404},
      {"asset folder", "GET", "/assets/", "", 404},
      {"traversal", "GET", "/assets/../../etc/passwd", "", 404},
      {"favicon", "GET", "/favicon.ico", "", 404},
      {"post", "POST", "/ide", "", 405},
      {"put", "PUT", "/halvane", "", 405},
      {"delete", "DELETE", "/assets/studio.js", "", 405},
      {"options", "OPTIONS", "/ide", "", 405},
      {"rebinding name", "GET", "/ide", "evil.example:18788", 400},
      {"rebinding name on our port", "GET", "/ide", "evil.example:" + p, 400},
      {"loopback suffix trick", "GET", "/ide", "127.0.0.1.evil.example:" + p, 400},
      {"other port", "GET", "/ide", "127.0.0.1:" + std::to_string(port() == 1 ? 2 : port() - 1), 400},
      {"no port", "GET", "/ide", "127.0.0.1", 400},
      {"host before 404", "GET", "/nowhere", "evil.example:" + p, 400},
      {"absolute-form foreign host", "GET", "http://evil.example/ide", "", 400},
      {"absolute-form foreign host with our port", "GET", "http://evil.example:" + p + "/ide", "", 400},
      {"absolute-form other port", "GET", "http://127.0.0.1:" + std::to_string(port() == 1 ? 2 : port() - 1) + "/ide", "", 400},
      {"absolute-form default port", "GET", "http://127.0.0.1/ide", "", 400},
      {"absolute-form ourselves", "GET", "http://127.0.0.1:" + p + "/ide", "", 200},
      {"absolute-form localhost", "GET", "http://localhost:" + p + "/halvane", "", 200},
      {"localhost", "GET", "/ide", "localhost:" + p, 200},
      {"localhost upper case", "GET", "/halvane", "LocalHost:" + p, 200},
      {"numeric loopback", "GET", "/ide", "127.0.0.1:" + p, 200},
  };
  for (const StatusCase& c : cases) {
    const HttpResponse r = fetch(port(), c.method, c.target, c.host);
    EXPECT_EQ(r.status, c.status) << c.name;
    expectGuarded(r, c.name);
    if (c.status == 405) {
      EXPECT_EQ(r.header("allow"), "GET, HEAD") << c.name;
    }
    if (c.status != 200) {
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << c.name;
    }
  }
}

TEST_F(StudioServerTest, RequestWithoutHostIsRefused) {
  // HTTP/1.0 does not require a Host header, so the refusal cannot rest on the HTTP/1.1 rule that
  // does.
  const auto r = parseResponse(exchange(port(), "GET /ide HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

TEST_F(StudioServerTest, NeverEchoesTheQuery) {
  const std::string markup = "<script>alert(1)</script>";
  // The second entry is used again by index below, so the percent-encoded form must stay in that
  // place. The markup has no spaces, which keeps the raw request line in three parts.
  const std::vector<std::pair<const char*, std::string>> targets = {
      {"raw", "/halvane?scenario=" + markup},
      {"percent-encoded", "/halvane?scenario=%3Cscript%3Ealert(1)%3C%2Fscript%3E"},
      {"unknown path", "/nowhere?scenario=" + markup},
  };
  for (const auto& [name, target] : targets) {
    // The whole raw answer is searched, so an echo in a header would be found as well as one in
    // the body.
    const std::string raw = exchange(port(), StudioTestKit::requestText("GET", target, port()));
    EXPECT_FALSE(raw.empty()) << name;
    EXPECT_EQ(raw.find("alert(1)"), std::string::npos) << name;
    EXPECT_EQ(raw.find("%3Cscript"), std::string::npos) << name;
  }
  // The encoded form is a well-formed request and gets the ordinary page.
  const HttpResponse page = fetch(port(), "GET", targets[1].second);
  EXPECT_EQ(page.status, 200);
  // Identical bodies show that the query left no trace in the page at all.
  EXPECT_EQ(page.body, fetch(port(), "GET", "/halvane").body);
}

TEST_F(StudioServerTest, SurvivesMalformedRequests) {
  const std::string p = std::to_string(port());
  struct Case {
    const char* name;
    std::string bytes;
    // Set for the requests that are cut short, where the server would otherwise have reason to
    // wait for the rest.
    bool halfClose;
  };
  // The binary case passes its length, 8, because it starts with a NUL: four junk bytes and two
  // line ends. The huge header is one value of 1 MiB, and the truncated body promises 100000 bytes
  // but sends three.
  const std::vector<Case> cases = {
      {"garbage request line", "NOT AN HTTP REQUEST\r\n\r\n", false},
      {"method only", "GET\r\n\r\n", false},
      {"unknown version", "GET /ide HTTP/9.9\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", false},
      {"binary junk", std::string("\x00\x01\x02\xff\r\n\r\n", 8), false},
      {"header without colon", "GET /ide HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", false},
      {"huge header",
       "GET /ide HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nX-Big: " + std::string(1 << 20, 'a') +
           "\r\n\r\n",
       false},
      {"many headers",
       [&] {
         std::string text = "GET /ide HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n";
         // Each line is tiny, 9 bytes for X-H0 and 13 for X-H19999, so this case loads the server
         // by header count, about 249 kB in all, where the one above does it with a single value.
         for (int i = 0; i < 20000; ++i) text += "X-H" + std::to_string(i) + ": v\r\n";
         return text + "\r\n";
       }(),
       false},
      {"truncated headers", "GET /ide HTTP/1.1\r\nHost: 127.0", true},
      {"truncated request line", "GET /id", true},
      {"truncated body",
       "POST /ide HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 100000\r\n\r\nabc",
       true},
      {"bad content length",
       "POST /ide HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: -5\r\nConnection: close\r\n\r\n",
       false},
      {"encoded traversal", StudioTestKit::requestText("GET", "/assets/..%2f..%2fetc%2fpasswd", port()),
       false},
  };
  for (const Case& c : cases) {
    const std::string raw = exchange(port(), c.bytes, c.halfClose);
    // Dropping the connection is fine; an answer must not be a success.
    if (!raw.empty()) {
      const auto r = parseResponse(raw);
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(r) << c.name << ": unparseable answer";
      EXPECT_GE(r->status, 400) << c.name;
    }
    // Runs after every case, so a server that stops answering is pinned to the request that caused
    // it.
    expectStillServing(c.name);
  }
}

// Escaped and unusual targets get our own answers: paths are matched as sent,
// so no escape turns into a page's name.
TEST_F(StudioServerTest, EscapedAndUnusualTargetsGetOurAnswers) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  // %69 is the letter i, yet /%69de is not /ide, and %00 does not cut the path short. The line
  // starting with a space continues the Host value and spoils it; a second Host is refused even
  // though it is identical. OPTIONS * gets 404, not 405, because the path is looked up before the
  // method is judged. The POST gets its 405 whatever its transfer coding.
  const std::vector<std::tuple<const char*, std::string, int>> cases = {
      {"encoded NUL", "GET /ide%00 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"encoded letter", "GET /%69de HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"encoded dot-dot", "GET /assets/..%2f..%2fide HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"folded Host", "GET /ide HTTP/1.1\r\n" + host + " folded\r\nConnection: close\r\n\r\n", 400},
      {"repeated Host", "GET /ide HTTP/1.1\r\n" + host + host + "Connection: close\r\n\r\n", 400},
      {"OPTIONS *", "OPTIONS * HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"unknown transfer coding", "POST /ide HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 405},
  };
  for (const auto& [name, bytes, status] : cases) {
    const auto r = parseResponse(exchange(port(), bytes));
    ASSERT_TRUE(r) << name << ": no answer";
    EXPECT_EQ(r->status, status) << name;
    expectGuarded(*r, name);
    EXPECT_EQ(r->header("content-length"), std::to_string(r->body.size())) << name;
  }
  expectStillServing("escaped targets");
}

TEST_F(StudioServerTest, AnIdleConnectionDoesNotBlockOthers) {
  // The connection stays open until the test ends, so the good request below has to be served
  // beside it. A server handling one connection at a time would hang here, since the blank line
  // that ends the headers never comes.
  StudioTestKit::LoopbackConnection idle(port());
  ASSERT_TRUE(idle.send("GET /ide HTTP/1.1\r\n"));  // and then nothing more
  expectStillServing("an idle, half-sent request");
}

TEST_F(StudioServerTest, KeepAliveConnectionServesSeveralRequests) {
  StudioTestKit::LoopbackConnection connection(port());
  // There is no Connection header, and HTTP/1.1 then keeps the connection open. The end of each
  // answer must therefore be found from the answer itself, not from a close.
  const std::string request = "GET /ide HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.send(request)) << "request " << i;
    const auto r = connection.readResponse();
    ASSERT_TRUE(r) << "request " << i;
    EXPECT_EQ(r->status, 200) << "request " << i;
    // Checked in every round, since bytes left over from one answer would spoil the next.
    EXPECT_NE(r->body.find("data-page=\"ide\""), std::string::npos) << "request " << i;
  }
}

TEST(StudioServerLifecycle, StopReleasesThePortAndASecondServerCannotShareIt) {
  // Declared outside the block so that the number outlives the first server.
  std::uint16_t port = 0;
  {
    StudioServerThread first;
    port = first.port();
    // The constructor itself must throw while the port is taken. A socket option that lets two
    // listeners share a port, such as SO_REUSEPORT, would make this start succeed.
    EXPECT_THROW(StudioServerThread second(port), std::runtime_error);
  }
  // The port is free again once the first server is gone.
  StudioServerThread again(port);
  EXPECT_EQ(again.port(), port);
  // A real request shows that the new server answers on the reused port, beyond merely reporting
  // it.
  EXPECT_EQ(fetch(port, "GET", "/halvane").status, 200);
}

}  // namespace
