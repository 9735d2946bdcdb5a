// SPDX-License-Identifier: Apache-2.0
// The two pages and their style sheet. The pages hold no inline script or style
// (the content security policy allows only this origin's own files) and no data:
// everything they show is filled in by the shared script.

#include <array>
#include <string>

#include "studio/assets.h"

namespace HalvaneStudio {

namespace {

// Answers requests for the studio's four fixed paths from text held in the binary. Each HTML page
// comes in two pieces: a head part that leaves its main element open, and the shared panels, which
// close main, body and html. The pieces are joined on first use and kept, and findAsset hands out
// views of them without copying the text. The element ids and the data-page value in the markup
// are the contract with the shared script, which looks elements up by id, so a renamed id has to
// change in both places.
constexpr std::string_view html = "text/html; charset=utf-8";

// The data-page value ide makes the script treat this as a study page; with another value, title,
// focus and figure would stay as written here. The heading is that of study-65, the script's
// default, and is replaced when the URL fragment names another study, as in /ide#study-60.
constexpr std::string_view idePage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>🌌 Halvane Study</title>
<link rel="stylesheet" href="/assets/studio.css">
<script src="/assets/studio.js" defer></script>
</head>
<body data-page="ide">
<header class="top">
  <p class="badge">HALVANE · LOOPBACK STUDY</p>
  <h1 id="page-title">🌌 Study 65 · Pocket Hologram</h1>
</header>
<main>
  <section class="card card-study" tabindex="0" aria-labelledby="study-heading">
    <h2 id="study-heading">🔭 Study Focus</h2>
    <p id="study-focus"></p>
    <p id="study-figure" class="mono figure">⏳ Waiting for the pocket cell…</p>
  </section>
)HTML";

// Here data-page lets renderScenario run: it puts the query's scenario value into scenario-key, or
// (none) when that is absent or empty, and its verdict into scenario-match. The script overwrites
// that paragraph's whole class attribute, so a class added to it here would be lost.
constexpr std::string_view halvanePage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>🗣️ Halvane Studio</title>
<link rel="stylesheet" href="/assets/studio.css">
<script src="/assets/studio.js" defer></script>
</head>
<body data-page="halvane">
<header class="top">
  <p class="badge">HALVANE · LOOPBACK STUDIO</p>
  <h1>🗣️ Halvane Studio</h1>
</header>
<main>
  <section class="card card-scenario" tabindex="0" aria-labelledby="scenario-heading">
    <h2 id="scenario-heading">🎛️ Scenario</h2>
    <p>Requested: <span id="scenario-key" class="mono"></span></p>
    <p id="scenario-match">⏳ Waiting for the pocket cell…</p>
  </section>
)HTML";

// The tuple panels, the same on both pages. Link and seal come first and the
// globe sits beside its figures, so a phone-sized pane shows them all at once.
// Each card is one stop for Tab, so the keyboard reads and scrolls the page
// card by card; a study page leaves out what its study card already shows.
constexpr std::string_view tuplePanels = R"HTML(  <section class="card card-status" tabindex="0" aria-labelledby="status-heading">
    <h2 id="status-heading">📡 Pocket Cell Link</h2>
    <p id="status" role="status">⏳ Waiting for the pocket cell…</p>
    <p>🔏 Page seal <span id="seal" class="mono seal">⏳ Waiting for the pocket cell…</span></p>
    <p class="note">Recomputed here from the eight sealed values, as on the native tuple card.</p>
  </section>
  <section class="card card-globe" tabindex="0" aria-label="Globe, position and acoustic lock">
    <div class="globe-row">
      <canvas id="globe" width="128" height="128" role="img" aria-label="Globe with the position of the reading"></canvas>
      <div>
        <div id="position-block">
          <h2>🌍 Position</h2>
          <p id="position" class="mono"></p>
        </div>
        <div id="goertzel-block">
          <h2>🎙️ Goertzel vs 3/5</h2>
          <p id="goertzel" class="mono"></p>
        </div>
      </div>
    </div>
  </section>
  <section class="card card-tuple" tabindex="0" aria-labelledby="tuple-heading">
    <h2 id="tuple-heading">🔢 Native Tuple</h2>
    <dl id="tuple-values" class="values"></dl>
  </section>
</main>
<noscript><p class="note">This page needs JavaScript to show the pocket cell's tuple.</p></noscript>
</body>
</html>
)HTML";

// The ok, warn and hazard classes are set from the script. The fixed 128px canvas size matters
// because drawGlobe enlarges the canvas's pixel buffer: at a device pixel ratio of 2 it becomes
// 256 wide, and without this rule the element would grow with it. The hidden rule is marked
// important so that a display value set elsewhere cannot bring back a block the script has hidden.
constexpr std::string_view style = R"CSS(:root {
  --bg: rgb(4, 9, 20);
  --card: rgb(9, 18, 34);
  --text: rgb(241, 245, 249);
  --muted: rgb(148, 163, 184);
  --accent: rgb(125, 211, 252);
  --yellow: rgb(253, 224, 71);
  --green: rgb(110, 231, 183);
  --red: rgb(248, 113, 113);
  color-scheme: dark;
}
* { box-sizing: border-box; }
html, body { margin: 0; background: var(--bg); color: var(--text); }
body {
  font: 14px/1.4 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif;
  max-width: 430px;
  margin: 0 auto;
  padding: 10px 12px 24px;
}
.top { padding: 4px 2px 8px; }
.badge {
  display: inline-block; margin: 0 0 6px; padding: 2px 8px;
  border: 1px solid rgba(56, 189, 248, 0.45); border-radius: 999px;
  color: var(--accent); font-size: 10.5px; font-weight: 700; letter-spacing: 0.08em;
}
h1 { margin: 0 0 8px; font-size: 20px; font-weight: 800; }
h2 { margin: 0 0 6px; font-size: 14px; font-weight: 700; color: var(--accent); }
p { margin: 4px 0; }
.card {
  background: var(--card); border: 1px solid rgba(56, 189, 248, 0.45);
  border-radius: 12px; padding: 8px 12px; margin: 8px 0;
}
.card:focus, .card:focus-visible { outline: 2px solid var(--yellow); outline-offset: 2px; }
.card-study, .card-scenario { border-color: rgba(253, 224, 71, 0.6); }
.card-status { border-color: rgba(110, 231, 183, 0.6); }
.mono { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12.5px; overflow-wrap: break-word; }
.figure { color: var(--yellow); font-size: 15px; font-weight: 700; }
.seal { color: var(--green); font-size: 15px; font-weight: 700; }
.note { color: var(--muted); font-size: 11.5px; }
.ok { color: var(--green); }
.warn { color: var(--yellow); }
.hazard { color: var(--red); font-weight: 700; }
.values { display: grid; grid-template-columns: auto 1fr; gap: 0 10px; margin: 0; }
.values dt { color: var(--muted); font-size: 12px; }
.values dd { margin: 0; min-width: 0; text-align: right; font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12.5px; overflow-wrap: break-word; }
[hidden] { display: none !important; }
.globe-row { display: grid; grid-template-columns: 128px 1fr; gap: 12px; align-items: center; }
canvas { display: block; width: 128px; height: 128px; }
/* A pane this narrow in CSS pixels is a phone with larger text (WebKit zooms
   the page by the desktop's text scaling): the globe goes above its figures and
   each value under its name, so no line is wider than the pane and no value
   has to break inside a word. */
@media (max-width: 300px) {
  .globe-row { grid-template-columns: 1fr; }
  .values { grid-template-columns: 1fr; }
  .values dd { text-align: left; margin-bottom: 4px; }
}
)CSS";

// A page is its own head part followed by the shared panels, joined once.
std::string_view ide() {
  // The head part has to come first, since the panels close the elements it opens. The static is
  // initialised once even when several threads ask at the same time.
  static const std::string page = std::string(idePage) + std::string(tuplePanels);
  // The view points into the static string, which is const and so never reallocates. With an
  // ordinary local it would dangle on return.
  return page;
}

// Works like ide(), with a string of its own, so the views of both pages stay valid side by side.
std::string_view halvane() {
  static const std::string page = std::string(halvanePage) + std::string(tuplePanels);
  return page;
}

}  // namespace

// The comparison is exact and case-sensitive: /ide matches, while /ide/ and /ide?x=1 do not, so a
// caller must take the query off first.
std::optional<Asset> findAsset(std::string_view path) {
  // Built on each call because the page bodies come from run-time functions; it holds just views,
  // so this copies no page text. The first call joins both pages whatever path was asked for. The
  // two /assets paths are also written in the link and script tags of the pages and must change
  // together with them.
  const std::array<Asset, 4> assets = {{
      {"/ide", html, ide()},
      {"/halvane", html, halvane()},
      {"/assets/studio.js", "text/javascript; charset=utf-8", studioScript()},
      {"/assets/studio.css", "text/css; charset=utf-8", style},
  }};
  for (const Asset& asset : assets) {
    // Returns a copy of the entry, so the result outlives the local table, and the text it views
    // has static storage.
    if (asset.path == path) return asset;
  }
  return std::nullopt;
}

}  // namespace HalvaneStudio
