// SPDX-License-Identifier: Apache-2.0
// The page script: no markup sinks, and its seal, lock and validation run under
// node, outside a browser, against the known scenario values.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "studio/assets.h"

namespace {

// Searches the page script's text for calls that turn strings into markup or code, then runs the
// same script under node with small drivers that print results. runUnderNode writes script and
// driver to a temporary folder and returns what node printed, and each node test compares that
// text whole, so the order and number of printed lines count. The drivers reach the script through
// the objects it puts on window.
TEST(StudioScript, WritesReceivedValuesAsTextOnly) {
  const std::string script(HalvaneStudio::studioScript());
  // These are plain substring searches, so even a mention in a script comment fails. The open
  // parenthesis lets longer names such as evaluate pass.
  for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write",
                           "eval(", "new Function", "setTimeout(", "setInterval("}) {
    EXPECT_EQ(script.find(sink), std::string::npos) << sink;
  }
  // Keeps the searches above from passing on an empty script.
  EXPECT_NE(script.find("textContent"), std::string::npos);
}

// Runs the script under node with the given driver; returns its standard output.
std::string runUnderNode(const std::string& driver) {
  // mkdtemp replaces the X's in place, so this must be a writable array, and the paths below can
  // be built only after the call.
  char dir[] = "/tmp/studio-script-XXXXXX";
  if (!::mkdtemp(dir)) return {};
  const std::string scriptPath = std::string(dir) + "/studio.js";
  const std::string driverPath = std::string(dir) + "/driver.js";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before node reads it.
  std::ofstream(scriptPath) << HalvaneStudio::studioScript();
  // Node has no window object, so the driver creates one before require runs the script.
  std::ofstream(driverPath) << "globalThis.window = {};\nrequire(" << '"' << scriptPath << '"'
                            << ");\n" << driver;
  std::string output;
  // Error output is merged in, so an uncaught exception in the driver shows up in the failed
  // comparison.
  if (FILE* pipe = ::popen((std::string(STUDIO_NODE) + " " + driverPath + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  // rmdir removes only an empty folder, so both files go first.
  std::remove(scriptPath.c_str());
  std::remove(driverPath.c_str());
  ::rmdir(dir);
  return output;
}

class StudioScriptUnderNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing node shows as a
    // failure, not as a skipped test.
    if (std::string(STUDIO_NODE).empty())
      GTEST_FAIL() << "node is not installed: these tests need it (scripts/setup installs Debian's nodejs)";
  }
};

TEST_F(StudioScriptUnderNode, SealAndLockMatchTheFiveScenarios) {
  // The lock cases sit on both sides of 3/5. 329/547 locks because 329*5 = 1645 exceeds 547*3 =
  // 1641; 328/547 gives 1640 and does not; exactly 3/5 does not lock either.
  const std::string output = runUnderNode(R"JS(
const s = window.__halvaneStudio;
const rows = [
  ['quiet', 1334021900, -4654018200, 4138291000, 101325000, 980665, 112, 14200],
  ['hurricane', 961420100, -5681902400, 2749102000, 94200000, 981420, 298, 21800],
  ['seismic', -2701492000, -4291048000, 3854102000, 101180000, 1420000, 310, 16400],
  ['sky-shield', 4439102000, 3128401000, 3312904000, 106410000, 980110, 481, 18900],
  ['solar-flare', 1334021900, -4654018200, 4138291000, 101310000, 980665, 145, 84500]];
const tuple = (r, tau) => ({ source: 'IOS_SIMULATOR_SWIFT64_X', xEcef: r[1], yEcef: r[2], zEcef: r[3],
  tauMs: tau, pMpa: r[4], accelUg: r[5], goertzelNum: r[6], goertzelDen: 547, tecMtecu: r[7] });
for (const r of rows) {
  const t = tuple(r, 1792668000000);
  console.log(r[0], s.sealOf(t), s.hazardLocked(t));
}
console.log('tau0', s.sealOf(tuple(rows[0], 0)));
console.log('tau1', s.sealOf(tuple(rows[0], 1)));
// Only the low 32 bits of each value enter, also beyond 2^53 (as BigInt).
const big = tuple(rows[0], 1792668000000);
big.xEcef = (1n << 60n) + 1334021900n;
big.goertzelDen = 1;
console.log('big', s.sealOf(big));
console.log('lock329', s.hazardLocked({ goertzelNum: 329, goertzelDen: 547 }),
            'lock328', s.hazardLocked({ goertzelNum: 328, goertzelDen: 547 }),
            'lock3of5', s.hazardLocked({ goertzelNum: 3, goertzelDen: 5 }));
)JS");
  // 'big' has the seal of 'quiet': adding 2^60 leaves the low 32 bits alone, and changing the
  // denominator from 547 to 1 has no effect on the seal.
  const char* expected =
      "quiet 0x95e720768983184c false\n"
      "hurricane 0x7d13c5d78983184c false\n"
      "seismic 0x11fb5e438983184c false\n"
      "sky-shield 0x69e229be8983184c true\n"
      "solar-flare 0x27833cf38983184c false\n"
      "tau0 0x32d953768983184c\n"
      "tau1 0x840cc1e98983184c\n"
      "big 0x95e720768983184c\n"
      "lock329 true lock328 false lock3of5 false\n";
  EXPECT_EQ(output, expected);
}

TEST_F(StudioScriptUnderNode, BridgeKeepsValidTuplesAndRejectsOthers) {
  // good.pMpa becomes 1 before the bad tuples are copied from it, so most of them would print 1 if
  // wrongly kept. The string case prints the same digits as the kept tuple; there only the
  // received count would tell.
  const std::string output = runUnderNode(R"JS(
const bridge = window.__zorivePocketBridge, s = window.__halvaneStudio;
const good = { source: 'IOS_SIMULATOR_SWIFT64_STUDY_09_CAT5_EYEWALL_LOCK', xEcef: 961420100,
  yEcef: -5681902400, zEcef: 2749102000, tauMs: 1792668000000, pMpa: 94200000, accelUg: 981420,
  goertzelNum: 298, goertzelDen: 547, tecMtecu: 21800 };
console.log('waiting', s.lastTuple === null, s.received);
console.log('good', bridge.ingestNativeTuple(good), s.received, s.lastTuple.pMpa,
            s.sealOf(s.lastTuple), Object.isFrozen(s.lastTuple));
good.pMpa = 1;  // the page keeps its own copy
console.log('copy', s.lastTuple.pMpa);
const bad = {
  'null': null, 'array': [], 'text': 'x', 'number source': Object.assign({}, good, { source: 5 }),
  'long source': Object.assign({}, good, { source: 'S'.repeat(1000) }),
  'fraction': Object.assign({}, good, { xEcef: 1.5 }),
  'nan': Object.assign({}, good, { tauMs: NaN }),
  'unsafe': Object.assign({}, good, { tauMs: 2 ** 60 }),
  'string number': Object.assign({}, good, { pMpa: '94200000' }),
  'missing': { source: 'x' },
  'zero den': Object.assign({}, good, { goertzelDen: 0 }),
  'throwing getter': Object.defineProperty(Object.assign({}, good), 'xEcef', { get() { throw 1; } }),
};
for (const [name, value] of Object.entries(bad)) {
  console.log(name, bridge.ingestNativeTuple(value), s.received, s.lastTuple.pMpa);
}
)JS");
  // After the first word or words come the bridge's answer, the received count and the kept
  // pressure. A rejection, even one caused by a throwing getter, returns false and changes
  // neither.
  const char* expected =
      "waiting true 0\n"
      "good true 1 94200000 0x7d13c5d78983184c true\n"
      "copy 94200000\n"
      "null false 1 94200000\n"
      "array false 1 94200000\n"
      "text false 1 94200000\n"
      "number source false 1 94200000\n"
      "long source false 1 94200000\n"
      "fraction false 1 94200000\n"
      "nan false 1 94200000\n"
      "unsafe false 1 94200000\n"
      "string number false 1 94200000\n"
      "missing false 1 94200000\n"
      "zero den false 1 94200000\n"
      "throwing getter false 1 94200000\n";
  EXPECT_EQ(output, expected);
}

TEST_F(StudioScriptUnderNode, PositionsLieAtTheScenarioSites) {
  // Latitude must allow for the flattened Earth: for New York, z over the distance from the axis
  // gives 40.5 degrees, not the expected 40.7. Longitude needs the signs of both x and y: in the
  // third site both are negative, and y/x alone would give 57.8 instead of -122.2.
  const std::string output = runUnderNode(R"JS(
const s = window.__halvaneStudio;
const sites = [[1334021900, -4654018200, 4138291000], [961420100, -5681902400, 2749102000],
               [-2701492000, -4291048000, 3854102000], [4439102000, 3128401000, 3312904000]];
for (const [x, y, z] of sites) {
  const p = s.latLon({ xEcef: x, yEcef: y, zEcef: z });
  console.log(p.lat.toFixed(1), p.lon.toFixed(1));
}
)JS");
  // New York, Miami, the San Francisco Bay, the Dead Sea.
  EXPECT_EQ(output, "40.7 -74.0\n25.7 -80.4\n37.4 -122.2\n31.6 35.2\n");
}

}  // namespace
