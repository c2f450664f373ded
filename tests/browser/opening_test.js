"use strict";
// Opening the page: the token leaves the address for session storage, a
// reload keeps working, and a page opened without it is refused.

const assert = require("node:assert/strict");
const { test, before, after } = require("node:test");
const support = require("./support");

const { binary } = support.programArgs();
let program;
let browser;

before(async () => {
  const data = support.tempDir("trelm-opening-");
  program = support.startProgram(binary, ["--data", data], { TRELM_TELEMETRY_URL: "off" });
  browser = await support.launchBrowser();
});

after(async () => {
  await browser.close();
  await program.stop();
});

test("the printed address moves its token into session storage", async () => {
  const address = await program.address;
  const origin = new URL(address).origin;
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  await page.goto(address);
  await page.locator("#consent").waitFor();

  assert.equal(page.url(), origin + "/");
  const stored = await page.evaluate(() => ({
    token: sessionStorage.getItem("trelm-token"),
    entries: history.length,
  }));
  assert.equal(stored.token, new URLSearchParams(new URL(address).hash.slice(1)).get("t"));
  // The new tab's blank page and this one: the fragment was replaced, not pushed.
  assert.equal(stored.entries, 2);

  await page.reload();
  await page.locator("#consent").waitFor();
  assert.equal(await page.locator("#error").isHidden(), true);
  assert.equal(await page.locator("#start").isVisible(), true);

  assert.deepEqual(seen.console, []);
  assert.deepEqual(seen.errors, []);
  assert.deepEqual(await seen.violations(), []);
  await page.close();
});

test("a page opened without the token says where to open it", async () => {
  const origin = new URL(await program.address).origin;
  // A tab of its own: session storage is per tab, so no token is stored.
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  await page.goto(origin + "/");
  const error = page.locator("#error");
  await error.waitFor();
  assert.equal(await error.textContent(),
    "Something went wrong: this page has to be opened from Trelm (start Trelm again)");
  assert.equal(await page.locator("#consent").isHidden(), true);

  // Nothing is attached: the skip link leads nowhere.
  await page.locator("#skip-scan").click();
  assert.equal(await page.locator("#start").isVisible(), true);
  assert.equal(await page.locator("#review").isHidden(), true);

  // The refused state request is the browser's own log line, nothing else.
  assert.deepEqual(seen.console.map((m) => [m.type, m.text, new URL(m.url).pathname]), [
    ["error", "Failed to load resource: the server responded with a status of 403 (Forbidden)", "/api/state"],
  ]);
  assert.deepEqual(seen.errors, []);
  assert.deepEqual(await seen.violations(), []);
  await page.close();
});
