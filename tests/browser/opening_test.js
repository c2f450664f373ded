"use strict";
// Opening the page: the token leaves the address for session storage, a
// reload keeps working, and a page opened without it, or with an earlier
// start's, is refused and offers nothing that would not work.

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { test, before, after } = require("node:test");
const support = require("./support");

const { binary, shots } = support.programArgs();
let program;
let browser;
let running;

before(async () => {
  running = await support.startWithBrowser(binary, "trelm-opening-");
  ({ program, browser } = running);
});

after(async () => {
  await running.stop();
});

test("the printed address moves its token into session storage", async () => {
  const address = await program.address;
  const origin = new URL(address).origin;
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  await page.goto(address);
  await support.offPageDrawn(page);

  assert.equal(page.url(), origin + "/");
  const stored = await page.evaluate(() => ({
    token: sessionStorage.getItem("trelm-token"),
    entries: history.length,
  }));
  assert.equal(stored.token, new URLSearchParams(new URL(address).hash.slice(1)).get("t"));
  // The new tab's blank page and this one: the fragment was replaced, not pushed.
  assert.equal(stored.entries, 2);

  await page.reload();
  await support.offPageDrawn(page);
  assert.equal(await page.locator("#error").isHidden(), true);
  assert.equal(await page.locator("#start").isVisible(), true);

  support.assertQuiet(seen);
  await page.close();
});

test("the page the opener is given sends the browser on to the page with its token", async () => {
  // A program of its own, started to open a browser: a stand-in opener on
  // PATH takes the page's path, and Chromium here opens that page.
  const dir = support.tempDir("trelm-launch-");
  const bin = path.join(dir, "bin");
  fs.mkdirSync(bin);
  // It notes the path it is given, whole, once the program has written the page.
  const given = path.join(dir, "opened");
  fs.writeFileSync(path.join(bin, "xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + given + ".part' && " +
    "mv '" + given + ".part' '" + given + "'\n", { mode: 0o700 });
  const child = spawn(binary, ["--data", path.join(dir, "data")], {
    env: { ...process.env, PATH: bin + ":/usr/bin:/bin", TRELM_TELEMETRY_URL: "off" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    let out = "";
    const address = await new Promise((resolve, reject) => {
      child.stdout.on("data", (chunk) => {
        out += chunk;
        const found = /^Open: (\S+)$/m.exec(out);
        if (found) resolve(found[1]);
      });
      child.on("exit", (code) => reject(new Error("trelm-audit ended (" + code + "): " + out)));
    });
    const opened = await support.waitUntil("the opener's call", () =>
      (fs.existsSync(given) ? fs.readFileSync(given, "utf8") : undefined));
    assert.equal(opened, path.join(dir, "data", "launch", "open.html"));
    const page = await browser.context.newPage();
    await page.goto(pathToFileURL(opened).href);
    const origin = new URL(address).origin;
    await page.waitForURL(origin + "/");
    await support.offPageDrawn(page);
    assert.equal(await page.evaluate(() => sessionStorage.getItem("trelm-token")),
      new URLSearchParams(new URL(address).hash.slice(1)).get("t"));
    assert.equal(await page.locator("#error").isHidden(), true);
    await page.close();
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await exited;
    assert.equal(fs.existsSync(path.join(dir, "data", "launch")), false, "a stop takes the page away");
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("without usage data in this run the page asks nothing and says so", async () => {
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  const requests = [];
  page.on("request", (request) => requests.push(request.method() + " " + new URL(request.url()).pathname));
  await page.goto(await program.address);
  await support.offPageDrawn(page);
  assert.equal(await page.locator("#consent").isHidden(), true);
  assert.equal(await page.locator("#usage-setting").textContent(), " Anonymous usage data: off in this build.");
  assert.equal(await page.locator("footer a").count(), 0, "nothing to switch");
  await support.screenshots(page, shots, "usage-data-off");
  await support.assertAccessible(page, "start without usage data");

  // The way on is open: Tab reaches the scan form first, and the skip link leads on.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "scan-browsers");
  await page.locator("#skip-scan").click();
  await page.locator("#review").waitFor();
  assert.equal(await page.locator("#error").isHidden(), true);
  assert.deepEqual(requests.filter((r) => r.includes("/api/telemetry")), ["GET /api/telemetry/outbox"]);

  // A reload asks nothing either.
  await page.reload();
  await support.offPageDrawn(page);
  assert.equal(await page.locator("#consent").isHidden(), true);
  support.assertQuiet(seen);
  await page.close();
});

// The controls a person could use on the page as it is: shown and not disabled.
function usableControls(page) {
  return page.evaluate(() => [...document.querySelectorAll("button, input, select, textarea, a[href]")]
    .filter((control) => control.checkVisibility() && !control.disabled)
    .map((control) => control.id || control.textContent.trim()));
}

// A page refused by the gate says how to reach the page that works, and
// offers nothing that looks usable: the start step shows no button, choice
// or link, and the keyboard reaches none.
async function assertRefused(page, name) {
  const error = page.locator("#error");
  await error.waitFor();
  assert.equal(await error.textContent(),
    "Something went wrong: this page has to be opened by Trelm, and starting Trelm again opens it");
  assert.equal(await page.locator("#start").isVisible(), true);
  assert.equal(await page.locator("#consent").isHidden(), true);
  assert.deepEqual(await usableControls(page), [], name + ": no usable control");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true, name + ": nothing to tab to");
  await support.assertAccessible(page, name);
}

// The refused state request is the browser's own log line, nothing else.
const REFUSED_STATE = [
  ["error", "Failed to load resource: the server responded with a status of 403 (Forbidden)", "/api/state"],
];

test("a page opened without the token says where to open it", async () => {
  const origin = new URL(await program.address).origin;
  // A tab of its own: session storage is per tab, so no token is stored.
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  await page.goto(origin + "/");
  await assertRefused(page, "no token");
  await support.screenshots(page, shots, "no-token");
  support.assertQuiet(seen, REFUSED_STATE);
  await page.close();
});

test("a page left open from an earlier start says so, and the page a start opens works", async () => {
  const data = support.tempDir("trelm-restart-");
  let again = null;
  const first = support.startProgram(binary, ["--data", data], { TRELM_TELEMETRY_URL: "off" });
  try {
    const address = await first.address;
    const page = await browser.context.newPage();
    const seen = await support.watch(page);
    await page.goto(address);
    await support.offPageDrawn(page);
    assert.deepEqual(await usableControls(page), ["scan-browsers", "scan-apps", "scan", "skip-scan"]);

    // The same port again, so the tab reaches the new run with the old run's token.
    await first.stop();
    const port = new URL(address).port;
    again = support.startProgram(binary, ["--data", data, "--port", port], { TRELM_TELEMETRY_URL: "off" });
    const newAddress = await again.address;
    assert.equal(new URL(newAddress).port, port);
    assert.notEqual(new URL(newAddress).hash, new URL(address).hash, "a new token every start");
    await page.reload();
    await assertRefused(page, "the token of an earlier start");
    support.assertQuiet(seen, REFUSED_STATE);

    // What a second start hands the browser: the running program's launch page.
    await page.goto(pathToFileURL(path.join(data, "launch", "open.html")).href);
    await page.waitForURL(new URL(newAddress).origin + "/");
    await support.offPageDrawn(page);
    assert.equal(await page.locator("#error").isHidden(), true);
    assert.deepEqual(await usableControls(page), ["scan-browsers", "scan-apps", "scan", "skip-scan"]);
    await page.close();
  } finally {
    await first.stop();
    if (again) await again.stop();
    fs.rmSync(data, { recursive: true, force: true });
  }
});

test("the page carries its texts, word for word", async () => {
  const page = await browser.context.newPage();
  await page.goto(await program.address);
  await support.offPageDrawn(page);
  const cases = [
    ["title", "Trelm Audit"],
    [".brand", "Trelm Audit"],
    ["#steps li", "Start | Your tools | Costs | Results"],
    ["#start h1", "Find the software you pay for"],
    ["#start .lead", "Trelm looks at this computer to find the tools you use, so you don't have to remember " +
      "them all. You decide what goes into your audit. Your history, statements and reports stay on this computer."],
    ["#consent h2", "Help us improve the beta?"],
    ["#consent > p:not(.small)", "This is a test version. If you agree, Trelm sends us anonymous usage data, " +
      "only to fix problems and improve it:"],
    ["#consent li", "Sent: which steps you used and how long they took, counts (tools found, included, skipped), " +
      "the names of the known tools you include in your audit (like \"HubSpot\"), errors with any file paths " +
      "removed, your system (Windows or Linux) and Trelm's version, and a random ID for this install. | " +
      "Never sent: your browser history or the sites you visit, your statements, amounts or anything about " +
      "what you pay, your report, tools you mark personal or type in yourself, your name, email or files."],
    ["#consent li strong", "Sent: | Never sent:"],
    ["#consent button", "Yes, send anonymous usage data | No thanks"],
    ["#consent .small", "You can change this any time at the bottom of the page."],
    ["#scan-form h2", "What Trelm may read"],
    ["#scan-form label", "Browser history (Chrome, Edge, Brave, Firefox and others, last 90 days). Only the " +
      "site's name and the time of each visit are used. Pages, searches and anything after the site's name are " +
      "never read into Trelm, and sites that aren't known business tools are only counted. | " +
      "Installed apps: their names only, to spot desktop tools like Slack or Zoom."],
    ["#scan-form strong", "Browser history | Installed apps"],
    ["#scan-form button.primary", "Look for my tools"],
    ["#start > .small", "Prefer to start from scratch? Skip this and add your tools yourself."],
    ["#start > .small a", "Skip this and add your tools yourself."],
    ["#review h1", "Your tools"],
    ["#review .toolbar button", "Include everything I use"],
    ["#add-form label", "Missing something? Add a tool you use or pay for."],
    ["#add-form strong", "Missing something?"],
    ["#add-form button", "Add"],
    ["#review > .buttons button.primary", "Next: costs"],
    ["#costs h1", "What you pay"],
    ["#costs .lead", "To put a price on each tool, add a card or bank statement exported as CSV (most banks " +
      "offer \"Export\" or \"Download transactions\"). It's read on this computer only. This step is optional, " +
      "but without it the audit can't say what you'd save."],
    ["#costs .file", "Choose CSV files"],
    ["#costs .small", "Columns it understands: a date, a description or merchant, an amount, and a currency."],
    ["#costs > .buttons button", "Back | Make my audit"],
    ["#costs > .buttons button.primary", "Make my audit"],
    ["#results h2", "Your files"],
    ["#results .small:not(#where)", "Give the brief for your AI and the applications log to your AI coding " +
      "assistant (Claude, ChatGPT, Cursor...) and ask it to follow the brief."],
    ["#results .small strong", "the brief for your AI | the applications log"],
    ["#results > .buttons button", "Change something | Forget everything"],
    ["#results > .buttons button.danger", "Forget everything"],
    ["footer", "Trelm runs on this computer. Close this tab and stop Trelm when you're done. " +
      "Anonymous usage data: off in this build."],
  ];
  for (const [selector, expected] of cases) {
    const found = await page.locator(selector).evaluateAll((elements) =>
      elements.map((e) => e.textContent.replace(/\s+/g, " ").trim()).join(" | "));
    assert.equal(found, expected, selector);
  }

  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector("meta[name=viewport]").content,
    referrer: document.querySelector("meta[name=referrer]").content,
    icon: [document.querySelector("link[rel=icon]").getAttribute("href"), document.querySelector("link[rel=icon]").type],
    style: document.querySelector("link[rel=stylesheet]").getAttribute("href"),
    script: [document.querySelector("script").getAttribute("src"), document.querySelector("script").defer],
    steps: document.getElementById("steps").getAttribute("aria-label"),
    alert: document.getElementById("error").getAttribute("role"),
    field: ["required", "list", "autocomplete", "placeholder"].map((a) => document.getElementById("add-name").getAttribute(a)),
    files: [document.getElementById("statement-files").multiple, document.getElementById("statement-files").accept],
    boxes: [document.getElementById("scan-browsers").checked, document.getElementById("scan-apps").checked],
  }));
  assert.deepEqual(head, {
    lang: "en",
    charset: "UTF-8",
    viewport: "width=device-width, initial-scale=1",
    referrer: "no-referrer",
    icon: ["/favicon.svg", "image/svg+xml"],
    style: "/app.css",
    script: ["/app.js", true],
    steps: "Steps",
    alert: "alert",
    field: ["", "catalog", "off", "e.g. QuickBooks"],
    files: [true, ".csv,text/csv"],
    boxes: [true, true],
  });
  await page.close();
});

test("the style sheet keeps the palette and narrows at 640 pixels", async () => {
  const page = await browser.context.newPage();
  await page.goto(await program.address);
  await support.offPageDrawn(page);
  const palette = await page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    return ["navy", "blue", "sky", "ink", "muted", "line", "paper", "mist", "good", "warn", "bad"]
      .map((name) => name + " " + root.getPropertyValue("--" + name).trim());
  });
  assert.deepEqual(palette, ["navy #0b1d45", "blue #0a5bd6", "sky #19b2ef", "ink #16203a", "muted #55607a",
    "line #dfe5f0", "paper #fff", "mist #f3f6fb", "good #13734a", "warn #9a5b00", "bad #b3261e"]);

  // One tool card, decided "include", to measure the grid at both widths.
  const layout = async () => page.evaluate(() => {
    state.tools = [{ added: true, category: "", decision: "include", evidence: "", path: "decide", used: true,
      vendor: "Mytool", website_only: false }];
    drawTools();
    showStep("review");
    const card = document.querySelector("#tools .tool");
    const name = card.querySelector(".name").getBoundingClientRect();
    const buttons = card.querySelector(".decide").getBoundingClientRect();
    return {
      steps: getComputedStyle(document.getElementById("steps")).display,
      buttonsBesideName: buttons.left > name.right,
      edge: getComputedStyle(card).borderLeft,
      bar: getComputedStyle(document.querySelector("header")).height,
      column: getComputedStyle(document.querySelector("main")).maxWidth,
    };
  });
  assert.deepEqual(await layout(), {
    steps: "flex", buttonsBesideName: true, edge: "4px solid rgb(19, 115, 74)", bar: "58px", column: "920px",
  });
  await page.setViewportSize({ width: 640, height: 800 });
  assert.deepEqual(await layout(), {
    steps: "none", buttonsBesideName: false, edge: "4px solid rgb(19, 115, 74)", bar: "58px", column: "920px",
  });

  // The count beside "Include everything I use" is small, muted text.
  const count = await page.evaluate(() => {
    const style = getComputedStyle(document.getElementById("tool-count"));
    return { color: style.color, size: style.fontSize };
  });
  assert.deepEqual(count, { color: "rgb(85, 96, 122)", size: "14px" });
  await page.close();
});
