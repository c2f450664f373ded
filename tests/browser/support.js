"use strict";
// Shared pieces of the browser tests: the real trelm-audit started as a
// person would start it, Debian's Chromium driven by playwright-core, a
// recorder standing in for the usage-data endpoint, and watchers that catch
// anything the page logs or any breach of the page's content security policy.

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");

const CHROMIUM = "/usr/bin/chromium";

// How long any one step may take, each wait for the page, the program or the
// browser: many times what a busy two-core machine needs with the other test
// groups running beside it, so that only a step that will never come runs
// into it. The driver's own waits have it too (launchBrowser).
const STEP_MS = 120000;

// Resolves or rejects as `promise` does, or rejects once STEP_MS have passed.
function within(promise, what) {
  let timer;
  const bound = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(what + ": not within " + STEP_MS / 1000 + " s")), STEP_MS);
  });
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

// Resolves with what `read` returns once it is neither undefined nor null,
// asking again every 20 ms, within STEP_MS.
function waitUntil(what, read) {
  return within(new Promise((resolve) => {
    const ask = () => {
      const value = read();
      if (value !== undefined && value !== null) resolve(value);
      else setTimeout(ask, 20);
    };
    ask();
  }), what);
}

// Without the browser or the driver nothing here can run: the test fails
// with one line that says what to install, so a run never passes on nothing.
function loadPlaywright() {
  const missing = [];
  if (!fs.existsSync(CHROMIUM)) missing.push(CHROMIUM);
  let playwright = null;
  try {
    playwright = require("playwright-core");
  } catch (error) {
    missing.push("playwright-core (npm ci --prefix tests/browser)");
  }
  if (missing.length > 0) {
    console.error("browser tests need: " + missing.join(", ") + " (bash scripts/install-deps --tests)");
    process.exit(1);
  }
  return playwright;
}

const playwright = loadPlaywright();

function programArgs() {
  const binary = process.argv[2];
  const shots = process.argv[3] || path.join(os.tmpdir(), "trelm-browser-shots");
  if (!binary || !fs.existsSync(binary)) {
    console.error("usage: node <test file> <path of trelm-audit> [screenshot folder]");
    process.exit(2);
  }
  fs.mkdirSync(shots, { recursive: true });
  return { binary, shots };
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Starts trelm-audit and resolves with the page address from its banner.
function startProgram(binary, args, env) {
  const child = spawn(binary, ["--no-open", ...args], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stderr.on("data", (chunk) => { err += chunk; });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const address = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /^Open: (\S+)$/m.exec(out);
      if (found) resolve(found[1]);
    });
    child.on("exit", (code) => reject(new Error("trelm-audit ended (" + code + "): " + out + err)));
  });
  return {
    address: within(address, "the banner of trelm-audit"),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

// trelm-audit on a data folder of its own with usage data off, and a
// browser; stop() ends both and removes the folder.
async function startWithBrowser(binary, prefix) {
  const data = tempDir(prefix);
  const program = startProgram(binary, ["--data", data], { TRELM_TELEMETRY_URL: "off" });
  const stopProgram = async () => {
    await program.stop();
    fs.rmSync(data, { recursive: true, force: true });
  };
  let browser;
  try {
    browser = await launchBrowser();
  } catch (error) {
    await stopProgram();
    throw error;
  }
  return {
    program,
    browser,
    async stop() {
      await browser.close();
      await stopProgram();
    },
  };
}

// Resolves once a page of a program started by startWithBrowser has drawn
// its first state: usage data is off there, and the footer says so.
function offPageDrawn(page) {
  return page.locator("#usage-setting").filter({ hasText: "off in this build" }).waitFor();
}

// The usage-data endpoint: answers the browser's CORS preflight and keeps
// every event posted to it.
async function startRecorder() {
  const events = [];
  const waiters = [];
  const server = http.createServer((request, response) => {
    response.setHeader("Access-Control-Allow-Origin", request.headers.origin || "*");
    response.setHeader("Access-Control-Allow-Headers", "content-type");
    response.setHeader("Access-Control-Allow-Methods", "POST");
    if (request.method === "OPTIONS") {
      response.writeHead(204);
      response.end();
      return;
    }
    let body = "";
    request.on("data", (chunk) => { body += chunk; });
    request.on("end", () => {
      events.push({ path: request.url, type: request.headers["content-type"], body: JSON.parse(body) });
      response.writeHead(204);
      response.end();
      waiters.filter((w) => events.length >= w.count).forEach((w) => w.resolve());
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = "http://127.0.0.1:" + server.address().port + "/v1/events";
  return {
    url,
    events,
    // Resolves once `count` events have arrived.
    received(count) {
      if (events.length >= count) return Promise.resolve();
      return within(new Promise((resolve) => waiters.push({ count, resolve })), count + " usage events");
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

async function launchBrowser(viewport) {
  const profile = tempDir("trelm-chromium-");
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: viewport || { width: 1280, height: 800 },
    acceptDownloads: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  context.setDefaultTimeout(STEP_MS);
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Everything the page writes to the console, every uncaught error, and every
// content security policy violation the document reports, across reloads.
async function watch(page) {
  const seen = { console: [], errors: [], violations: [] };
  page.on("console", (message) => {
    seen.console.push({ type: message.type(), text: message.text(), url: message.location().url });
  });
  page.on("pageerror", (error) => seen.errors.push(String(error)));
  await page.exposeFunction("__trelmViolation", (text) => seen.violations.push(text));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__trelmViolation(event.violatedDirective + " " + event.blockedURI);
    });
  });
  return seen;
}

// The console lines as [type, text, path of the address they name].
function consoleLines(seen) {
  return seen.console.map((m) => [m.type, m.text, m.url ? new URL(m.url).pathname : ""]);
}

// What `watch` saw: the console lines expected (none unless given), no
// uncaught error and no policy violation.
function assertQuiet(seen, expectedConsole = []) {
  assert.deepEqual(consoleLines(seen), expectedConsole, "the page's console lines");
  assert.deepEqual(seen.errors, [], "uncaught errors on the page");
  assert.deepEqual(seen.violations, [], "content security policy violations");
}

const SIZES = [
  { label: "1280x800", width: 1280, height: 800 },
  { label: "390x844", width: 390, height: 844 },
];

// The serious and critical findings of axe-core on the page as it is, at the
// desktop and the phone sizes, one line each: size, rule, impact, the first
// element and what axe says about it. The page's policy allows no inline
// script, so axe comes in through the driver's evaluate, which it does not
// govern.
async function axeFindings(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.evaluate(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
  }
  const found = [];
  for (const size of SIZES) {
    await page.setViewportSize({ width: size.width, height: size.height });
    const violations = await page.evaluate(async () =>
      (await window.axe.run(document, { resultTypes: ["violations"] })).violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.map((n) => n.target.join(" ") + ": " + n.failureSummary.replace(/\s+/g, " ")),
      })));
    for (const v of violations.filter((v) => v.impact === "serious" || v.impact === "critical")) {
      for (const node of v.nodes) found.push(size.label + " " + v.id + " (" + v.impact + ") " + node);
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  return found;
}

// No serious or critical axe-core finding on the screen named `name`.
async function assertAccessible(page, name) {
  assert.deepEqual(await axeFindings(page), [], "axe-core on the screen " + name);
}

// One picture of the page as it is, at the desktop and the phone sizes.
async function screenshots(page, folder, name) {
  for (const size of SIZES) {
    await page.setViewportSize({ width: size.width, height: size.height });
    await page.screenshot({ path: path.join(folder, name + "-" + size.label + ".png"), fullPage: true });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

module.exports = {
  within,
  waitUntil,
  programArgs,
  tempDir,
  startProgram,
  startWithBrowser,
  offPageDrawn,
  startRecorder,
  launchBrowser,
  watch,
  assertQuiet,
  screenshots,
  axeFindings,
  assertAccessible,
};
