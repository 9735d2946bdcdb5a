// SPDX-License-Identifier: Apache-2.0
// The script shared by every studio page: the bridge object the app calls after
// each finished load, the seal recomputed from the tuple, and the page views.
// The pure part (validation, seal, lock, position) needs no DOM so that it can
// also be run outside a browser.

#include "studio/assets.h"
#include "studio/scenario_tags.h"

namespace HalvaneStudio {

namespace {

// Checks the tuples that the app passes in, recomputes their seal and shows them on the page. A
// tuple goes from ingestNativeTuple through validate into the shared state, and from there to the
// listeners, of which render is the one that updates the page. The two objects on window are
// defined before the test for a document, so a host without a DOM still gets the pure functions
// but must supply a window object. A tuple that arrives before start has run is kept in state, and
// start draws it before it registers render.
constexpr std::string_view script = R"JS('use strict';
(function () {
  const FNV_OFFSET = 0x811c9dc5;
  const FNV_PRIME = 0x01000193;
  const SEAL_TAIL = '8983184c';
  const SOURCE_PREFIX = 'IOS_SIMULATOR_SWIFT64_';
  const MAX_SOURCE_LENGTH = 256;
  // The eight values the seal folds, in fold order.
  const SEALED = ['xEcef', 'yEcef', 'zEcef', 'tauMs', 'pMpa', 'accelUg', 'goertzelNum', 'tecMtecu'];
  const INTEGER_MEMBERS = ['xEcef', 'yEcef', 'zEcef', 'tauMs', 'pMpa', 'accelUg',
                           'goertzelNum', 'goertzelDen', 'tecMtecu'];
  const ROWS = [
    ['source', 'Source', ''],
    ['xEcef', 'X ECEF', '0.01 mm'],
    ['yEcef', 'Y ECEF', '0.01 mm'],
    ['zEcef', 'Z ECEF', '0.01 mm'],
    ['tauMs', 'τ epoch', 'ms'],
    ['pMpa', 'Pressure', 'mPa'],
    ['accelUg', 'IMU', 'µg'],
    ['goertzelNum', 'Goertzel num', ''],
    ['goertzelDen', 'Goertzel den', ''],
    ['tecMtecu', 'L1/L5 TEC', 'mTECU'],
  ];
  const SCENARIO_TAGS = {
)JS" HPC_STUDIO_SCENARIO_TAGS R"JS(  };
  // Each study features one figure; its page leaves that value out of the
  // panels below (a block of the globe card, rows of the tuple list).
  const STUDIES = {
    'study-65': { title: '🌌 Study 65 · Pocket Hologram', focus: 'Where the cell sits on the globe.', figure: positionText,
                  blocks: ['position-block'], rows: [] },
    'study-60': { title: '🛡️ Study 60 · Sovereign Sky Shield', focus: 'Acoustic lock of the 8-bin integer Goertzel resonator.', figure: goertzelText,
                  blocks: ['goertzel-block'], rows: ['goertzelNum', 'goertzelDen'] },
    'study-59': { title: '🦾 Study 59 · Hand IMU', focus: 'Acceleration from the 3-axis IMU, in exact g.', figure: accelText,
                  blocks: [], rows: ['accelUg'] },
    'weather-globe': { title: '🌀 Globe 09 · Weather Globe', focus: 'Barometric pressure at the cell, in exact hPa.', figure: pressureText,
                       blocks: [], rows: ['pMpa'] },
  };
  const DEFAULT_STUDY = 'study-65';
  const WAITING = '⏳ Waiting for the pocket cell…';

  // A JavaScript number holds an integer exactly only up to 2^53; anything else
  // (fractions, NaN, strings, unsafe numbers) is not a value the cell sends.
  function exactInteger(value) {
    if (typeof value === 'bigint') return value;
    if (typeof value === 'number' && Number.isSafeInteger(value)) return BigInt(value);
    return null;
  }

  // Copies the ten members out of whatever was passed, or says why it cannot.
  function validate(raw) {
    if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return { error: 'the tuple is not an object' };
    const tuple = {};
    const source = raw.source;
    if (typeof source !== 'string') return { error: 'source is not text' };
    if (source.length > MAX_SOURCE_LENGTH) return { error: 'source is too long' };
    tuple.source = source;
    for (const key of INTEGER_MEMBERS) {
      const value = raw[key];
      if (exactInteger(value) === null) return { error: key + ' is not an exact integer' };
      tuple[key] = value;
    }
    if (exactInteger(tuple.goertzelDen) <= 0n) return { error: 'goertzelDen is not positive' };
    return { tuple: Object.freeze(tuple) };
  }

  function sealedWord(tuple, key) {
    const value = exactInteger(tuple[key]);
    if (value === null) throw new TypeError(key + ' is not an exact integer');
    return Number(BigInt.asUintN(32, value));  // low 32 bits of the two's complement
  }

  // One whole 32-bit word per value, FNV-1a style, then the fixed tail.
  function sealOf(tuple) {
    if (tuple === null || typeof tuple !== 'object') throw new TypeError('the tuple is not an object');
    let h = FNV_OFFSET;
    for (const key of SEALED) {
      h = Math.imul((h ^ sealedWord(tuple, key)) >>> 0, FNV_PRIME) >>> 0;
    }
    return '0x' + h.toString(16).padStart(8, '0') + SEAL_TAIL;
  }

  // Strictly above 3/5, compared as integers: num × 5 > 3 × den.
  function hazardLocked(tuple) {
    return exactInteger(tuple.goertzelNum) * 5n > 3n * exactInteger(tuple.goertzelDen);
  }

  // Latitude and longitude in degrees. Only the direction of the ECEF vector is
  // used, so the result does not depend on the length unit; the geodetic
  // latitude is that of the point on the WGS-84 surface in that direction.
  function latLon(tuple) {
    const x = Number(tuple.xEcef), y = Number(tuple.yEcef), z = Number(tuple.zEcef);
    const p = Math.hypot(x, y);
    if (p === 0 && z === 0) return null;
    const e2 = 6.69437999014e-3;
    const lat = Math.atan2(z, p * (1 - e2)) * 180 / Math.PI;
    const lon = Math.atan2(y, x) * 180 / Math.PI;
    return { lat: lat, lon: lon };
  }

  function decimal(value) { return String(value); }

  function fixedPoint(value, scale, digits) {
    const v = exactInteger(value);
    const negative = v < 0n;
    const magnitude = negative ? -v : v;
    const fraction = String(magnitude % scale).padStart(digits, '0');
    return (negative ? '-' : '') + String(magnitude / scale) + '.' + fraction;
  }

  function positionText(tuple) {
    const ll = latLon(tuple);
    if (!ll) return 'Position: at the Earth\'s centre';
    return Math.abs(ll.lat).toFixed(2) + '° ' + (ll.lat >= 0 ? 'N' : 'S') + ', ' +
           Math.abs(ll.lon).toFixed(2) + '° ' + (ll.lon >= 0 ? 'E' : 'W');
  }

  function goertzelText(tuple) {
    const ratio = decimal(tuple.goertzelNum) + '/' + decimal(tuple.goertzelDen);
    return hazardLocked(tuple) ? '🔴 ' + ratio + ' > 3/5 LOCKED' : ratio + ' ≤ 3/5 quiet';
  }

  // The verdict alone: the ratio's two values are in the tuple list.
  function lockText(tuple) { return hazardLocked(tuple) ? '🔴 > 3/5 LOCKED' : '≤ 3/5 quiet'; }

  function accelText(tuple) { return fixedPoint(tuple.accelUg, 1000000n, 6) + ' g'; }

  function pressureText(tuple) { return fixedPoint(tuple.pMpa, 100000n, 5) + ' hPa'; }

  const state = { lastTuple: null, received: 0, lastError: null };
  const listeners = [];

  function ingestNativeTuple(raw) {
    let checked;
    try {
      checked = validate(raw);
    } catch (e) {
      checked = { error: 'the tuple could not be read' };
    }
    if (checked.error) {
      state.lastError = checked.error;
      listeners.forEach(function (f) { f(null, checked.error); });
      return false;
    }
    state.lastTuple = checked.tuple;
    state.lastError = null;
    state.received += 1;
    listeners.forEach(function (f) { f(checked.tuple, null); });
    return true;
  }

  const studio = {
    sealOf: sealOf,
    hazardLocked: hazardLocked,
    latLon: latLon,
    validate: validate,
    get lastTuple() { return state.lastTuple; },
    get received() { return state.received; },
    get lastError() { return state.lastError; },
  };
  Object.defineProperty(window, '__halvaneStudio', { value: Object.freeze(studio), enumerable: true });
  Object.defineProperty(window, '__zorivePocketBridge', {
    value: Object.freeze({ ingestNativeTuple: ingestNativeTuple }), enumerable: true,
  });

  if (typeof document === 'undefined') return;

  // ----- page views (textContent only; nothing received is parsed as markup) -----

  function byId(id) { return document.getElementById(id); }
  function setText(id, text) { const el = byId(id); if (el) el.textContent = text; }

  function drawGlobe(canvas, ll) {
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    const size = canvas.clientWidth || 128;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(size * ratio);
    canvas.height = Math.round(size * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const c = size / 2, r = size / 2 - 6;
    // A fixed view that shows all five scenario sites (the Americas to the Levant).
    const lat0 = 30 * Math.PI / 180, lon0 = -43 * Math.PI / 180;
    function project(latDeg, lonDeg) {
      const lat = latDeg * Math.PI / 180, dl = lonDeg * Math.PI / 180 - lon0;
      const cosc = Math.sin(lat0) * Math.sin(lat) + Math.cos(lat0) * Math.cos(lat) * Math.cos(dl);
      return {
        x: c + r * Math.cos(lat) * Math.sin(dl),
        y: c - r * (Math.cos(lat0) * Math.sin(lat) - Math.sin(lat0) * Math.cos(lat) * Math.cos(dl)),
        visible: cosc >= 0,
      };
    }
    function line(points) {
      let pen = false;
      ctx.beginPath();
      for (const p of points) {
        if (!p.visible) { pen = false; continue; }
        if (pen) ctx.lineTo(p.x, p.y); else ctx.moveTo(p.x, p.y);
        pen = true;
      }
      ctx.stroke();
    }
    ctx.clearRect(0, 0, size, size);
    const ocean = ctx.createRadialGradient(c - r / 3, c - r / 3, r / 8, c, c, r);
    ocean.addColorStop(0, 'rgb(30,64,110)');
    ocean.addColorStop(1, 'rgb(9,18,34)');
    ctx.fillStyle = ocean;
    ctx.beginPath(); ctx.arc(c, c, r, 0, 2 * Math.PI); ctx.fill();
    ctx.lineWidth = 0.75;
    ctx.strokeStyle = 'rgba(125,211,252,0.35)';
    for (let lat = -60; lat <= 60; lat += 30) {
      const pts = [];
      for (let lon = -180; lon <= 180; lon += 4) pts.push(project(lat, lon));
      line(pts);
    }
    for (let lon = -180; lon < 180; lon += 30) {
      const pts = [];
      for (let lat = -90; lat <= 90; lat += 4) pts.push(project(lat, lon));
      line(pts);
    }
    ctx.strokeStyle = 'rgba(125,211,252,0.9)';
    ctx.beginPath(); ctx.arc(c, c, r, 0, 2 * Math.PI); ctx.stroke();
    if (!ll) return;
    const p = project(ll.lat, ll.lon);
    ctx.fillStyle = p.visible ? 'rgb(253,224,71)' : 'rgba(253,224,71,0.35)';
    ctx.strokeStyle = 'rgb(110,231,183)';
    ctx.lineWidth = 2;
    ctx.beginPath(); ctx.arc(p.x, p.y, 4, 0, 2 * Math.PI); ctx.fill();
    ctx.beginPath(); ctx.arc(p.x, p.y, 9, 0, 2 * Math.PI); ctx.stroke();
  }

  // The text with a line-break opportunity after each underscore, so a long
  // value wraps between its words, not inside one.
  function breakable(element, text) {
    element.replaceChildren();
    for (const part of text.split(/(?<=_)/)) {
      if (element.firstChild) element.append(document.createElement('wbr'));
      element.append(part);
    }
  }

  function renderValues(tuple) {
    const list = byId('tuple-values');
    if (!list) return;
    list.replaceChildren();
    const featured = featuredStudy();
    for (const row of ROWS) {
      if (featured && featured.rows.includes(row[0])) continue;
      const term = document.createElement('dt');
      term.textContent = row[1];
      const value = document.createElement('dd');
      breakable(value, decimal(tuple[row[0]]) + (row[2] ? ' ' + row[2] : ''));
      list.append(term, value);
    }
  }

  function currentStudy() {
    let key = location.hash.replace(/^#/, '');
    try { key = decodeURIComponent(key); } catch (e) { key = ''; }
    return Object.prototype.hasOwnProperty.call(STUDIES, key) ? key : DEFAULT_STUDY;
  }

  // The study a study page shows, or null on any other page.
  function featuredStudy() {
    return document.body.dataset.page === 'ide' ? STUDIES[currentStudy()] : null;
  }

  function renderStudy() {
    const study = featuredStudy();
    if (!study) return;
    setText('page-title', study.title);
    setText('study-focus', study.focus);
    setText('study-figure', state.lastTuple ? study.figure(state.lastTuple) : WAITING);
    document.title = study.title;
    for (const id of ['position-block', 'goertzel-block']) {
      const block = byId(id);
      if (block) block.hidden = study.blocks.includes(id);
    }
    if (state.lastTuple) renderValues(state.lastTuple);
  }

  function renderScenario() {
    if (document.body.dataset.page !== 'halvane') return;
    const key = new URLSearchParams(location.search).get('scenario');
    setText('scenario-key', key === null || key === '' ? '(none)' : key);
    const match = byId('scenario-match');
    if (!match) return;
    const tuple = state.lastTuple;
    if (!tuple) { match.textContent = WAITING; match.className = ''; return; }
    // The cell serves the quiet baseline for any key it does not know.
    const known = key !== null && Object.prototype.hasOwnProperty.call(SCENARIO_TAGS, key);
    const expected = SOURCE_PREFIX + SCENARIO_TAGS[known ? key : 'quiet'];
    const same = tuple.source === expected;
    match.textContent = same ? '✅ The tuple is the ' + (known ? key : 'quiet') + ' reading'
                             : '⚠️ The tuple is not the ' + (known ? key : 'quiet') + ' reading';
    match.className = same ? 'ok' : 'warn';
  }

  function render(tuple, error) {
    const status = byId('status');
    if (error) {
      if (status) { status.textContent = '⚠️ Rejected a tuple: ' + error; status.className = 'warn'; }
      return;
    }
    // The globe first: it reads the canvas's size, which after any text below
    // has changed would lay the whole page out once more, inside the bridge call.
    const canvas = byId('globe');
    if (canvas) drawGlobe(canvas, latLon(tuple));
    if (status) { status.textContent = '✅ Tuple received from the pocket cell'; status.className = 'ok'; }
    setText('source', tuple.source);
    renderValues(tuple);
    setText('position', positionText(tuple));
    const locked = hazardLocked(tuple);
    const goertzel = byId('goertzel');
    if (goertzel) { goertzel.textContent = lockText(tuple); goertzel.className = locked ? 'mono hazard' : 'mono ok'; }
    setText('seal', sealOf(tuple));
    renderStudy();
    renderScenario();
  }

  function start() {
    setText('status', WAITING);
    setText('seal', WAITING);
    const canvas = byId('globe');
    if (canvas) drawGlobe(canvas, state.lastTuple ? latLon(state.lastTuple) : null);
    renderStudy();
    renderScenario();
    if (state.lastTuple) render(state.lastTuple, null);
    listeners.push(render);
    window.addEventListener('hashchange', renderStudy);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
)JS";

}  // namespace

// The view covers a literal with static storage, so it stays valid for the life of the program and
// can be read from several threads. Its length is counted up to the first NUL character, so the
// script must contain none. The text is the same for both pages; which views run is decided in the
// browser by the data-page value.
std::string_view studioScript() { return script; }

}  // namespace HalvaneStudio
