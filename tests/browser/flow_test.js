"use strict";
// The way through the page, as a person goes: the usage-data question, a scan
// of fixture history and desktop entries or tools added by hand, decisions,
// statements, the audit, the downloads and forgetting everything. Every step
// is photographed at desktop and phone size into the build folder.

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { test, before, after } = require("node:test");
const support = require("./support");

const { binary, shots } = support.programArgs();

const AS_OF = "2024-05-31";
const CHROME_EPOCH_OFFSET_S = 11644473600;

// A Chrome History database with the tables the reader queries.
function chromeHistory(file, visits) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const rows = visits.map((visit, i) => {
    const time = (Date.parse(visit.at) / 1000 + CHROME_EPOCH_OFFSET_S) * 1000000;
    return "INSERT INTO urls VALUES (" + (i + 1) + ", '" + visit.url + "', '', 1, 0, " + time + ", 0);\n" +
      "INSERT INTO visits VALUES (" + (i + 1) + ", " + (i + 1) + ", " + time + ", 0, 0, 0, " +
      visit.seconds * 1000000 + ");\n";
  });
  const sql =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, visit_count INTEGER, " +
    "typed_count INTEGER, last_visit_time INTEGER, hidden INTEGER);\n" +
    "CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER, visit_time INTEGER, from_visit INTEGER, " +
    "transition INTEGER, segment_id INTEGER, visit_duration INTEGER);\n" + rows.join("");
  execFileSync("sqlite3", [file], { input: sql });
}

function desktopEntries(folder, names) {
  fs.mkdirSync(folder, { recursive: true });
  names.forEach((name, i) => {
    fs.writeFileSync(path.join(folder, "app" + i + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name + "\n");
  });
}

function texts(page, selector) {
  return page.locator(selector).allTextContents();
}

// The vendor names of the tool cards, in page order.
function toolNames(page) {
  return page.$$eval("#tools h3", (headings) => headings.map((h) => h.firstChild.textContent));
}

async function toolCard(page, vendor) {
  const index = (await toolNames(page)).indexOf(vendor);
  assert.notEqual(index, -1, vendor + " is listed");
  return page.locator("#tools > li").nth(index);
}

// Waits until the card of `vendor` shows `decision` as pressed.
function decided(page, vendor, decision) {
  return page.waitForFunction(([vendor, decision]) => {
    const card = Array.from(document.querySelectorAll("#tools > li"))
      .find((li) => li.querySelector("h3").firstChild.textContent === vendor);
    return card && card.classList.contains(decision);
  }, [vendor, decision]);
}

async function stepShown(page, step) {
  try {
    await page.locator("#" + step).waitFor();
  } catch (error) {
    error.message += "\nthe error line says: " + await errorLine(page);
    throw error;
  }
  const visible = [];
  for (const name of ["start", "review", "costs", "results"]) {
    if (await page.locator("#" + name).isVisible()) visible.push(name);
  }
  assert.deepEqual(visible, [step]);
}

async function errorLine(page) {
  return (await page.locator("#error").isVisible()) ? page.locator("#error").textContent() : "";
}

// A running trelm-audit with a fresh data folder and a usage-data recorder.
async function startApp(args) {
  const work = support.tempDir("trelm-flow-");
  const data = path.join(work, "data");
  const recorder = await support.startRecorder();
  const program = support.startProgram(binary, ["--data", data, "--test-as-of", AS_OF, ...args(work)],
    { TRELM_TELEMETRY_URL: recorder.url });
  return {
    work,
    data,
    recorder,
    address: await program.address,
    async stop() {
      await program.stop();
      await recorder.close();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

let browser;

before(async () => {
  browser = await support.launchBrowser();
});

after(async () => {
  await browser.close();
});

test("without a scan, tools added by hand reach the costs step", async () => {
  const app = await startApp(() => []);
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  const requests = [];
  page.on("request", (request) => requests.push(request.method() + " " + new URL(request.url()).pathname));
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();

    // "No thanks" answers the question: no panel, the footer offers to turn it on.
    await page.getByRole("button", { name: "No thanks" }).click();
    await page.locator("#consent").waitFor({ state: "hidden" });
    assert.equal(await page.locator("#usage-setting").textContent(), " Anonymous usage data: off. Turn it on");

    await page.getByRole("link", { name: "Skip this and add your tools yourself." }).click();
    await stepShown(page, "review");
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm didn't find any known business tools here. Add the tools you use or pay for below.");
    assert.equal(await page.locator("#tool-count").textContent(), "0 included, 0 of 0 decided");

    // Nothing included yet: the costs step is refused.
    await page.getByRole("button", { name: "Next: costs" }).click();
    assert.equal(await errorLine(page), "Something went wrong: include at least one tool first");
    await stepShown(page, "review");

    // An empty name never leaves the page; the field is required.
    await page.getByRole("button", { name: "Add", exact: true }).click();
    assert.equal(requests.filter((r) => r === "POST /api/add").length, 0);

    // A catalog name in any case is added under the catalog's name, included;
    // the error line clears with the next action.
    const suggestions = await page.locator("#catalog option").evaluateAll((options) => options.map((o) => o.value));
    assert.ok(suggestions.includes("QuickBooks"));
    await page.locator("#add-name").fill("quickbooks");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await decided(page, "QuickBooks", "include");
    assert.equal(await errorLine(page), "");
    assert.equal(await page.locator("#add-name").inputValue(), "");
    const quickbooks = await toolCard(page, "QuickBooks");
    assert.equal(await quickbooks.getAttribute("class"), "tool include");
    assert.equal(await quickbooks.locator(".line").textContent(), "accounting. Added by you.");
    assert.equal(await quickbooks.locator(".path").textContent(), "keep it");

    await page.locator("#add-name").fill(" Our ledger\t");
    await page.locator("#add-name").press("Enter");
    await decided(page, "Our ledger", "include");
    const ledger = await toolCard(page, "Our ledger");
    assert.equal(await ledger.locator(".line").textContent(), "Added by you.");
    assert.equal(await ledger.locator(".path").count(), 0);
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm didn't find any known business tools here. Add the tools you use or pay for below.");

    await ledger.getByRole("button", { name: "Skip", exact: true }).click();
    await decided(page, "Our ledger", "exclude");
    assert.deepEqual(await ledger.locator("button").evaluateAll((buttons) =>
      buttons.map((b) => b.textContent + "=" + b.getAttribute("aria-pressed"))),
    ["Include=false", "Skip=true", "Personal=false"]);
    assert.equal(await page.locator("#tool-count").textContent(), "1 included, 2 of 2 decided");
    await support.screenshots(page, shots, "hand-1-review");

    // Costs: three statements, the second has no rows and is refused.
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");
    const statements = {
      "may.csv": "date,description,amount,currency\n2024-05-02,INTUIT QUICKBOOKS,-30.00,USD\n" +
        "2024-05-09,OUR LEDGER,-15.99,USD\n",
      "empty.csv": "date,description,amount,currency\n",
      // A Latin-1 byte: the browser reads the file as UTF-8 and sends U+FFFD.
      "june.csv": Buffer.concat([Buffer.from("date,description,amount,currency\n2024-05-28,CAF"),
        Buffer.from([0xc9]), Buffer.from(" QUICKBOOKS,-30.00,USD\n")]),
    };
    const files = Object.keys(statements).map((name) => {
      const file = path.join(app.work, name);
      fs.writeFileSync(file, statements[name]);
      return file;
    });
    await page.locator("#statement-files").setInputFiles(files);
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 2 &&
      document.getElementById("statement-files").files.length === 0);
    assert.equal(await errorLine(page),
      "Something went wrong: empty.csv: no rows Trelm can read (a CSV with a date, a description and an amount)");
    assert.deepEqual(await texts(page, "#statements li span"), ["june.csv: 1 rows", "may.csv: 2 rows"]);
    const stored = path.join(app.data, "statements");
    assert.deepEqual(fs.readdirSync(stored).sort(), ["june.csv", "may.csv"]);
    assert.equal(fs.readFileSync(path.join(stored, "may.csv"), "utf8"), statements["may.csv"]);
    assert.equal(fs.readFileSync(path.join(stored, "june.csv"), "utf8"),
      "date,description,amount,currency\n2024-05-28,CAF\ufffd QUICKBOOKS,-30.00,USD\n");
    await support.screenshots(page, shots, "hand-2-costs");

    await page.locator("#statements li").filter({ hasText: "june.csv" }).getByRole("button", { name: "Remove" }).click();
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 1);
    assert.deepEqual(await texts(page, "#statements li span"), ["may.csv: 2 rows"]);
    assert.deepEqual(fs.readdirSync(stored), ["may.csv"]);

    // Back keeps the decisions.
    await page.getByRole("button", { name: "Back" }).click();
    await stepShown(page, "review");
    assert.equal(await page.locator("#tool-count").textContent(), "1 included, 2 of 2 decided");

    // The footer turns usage data on: the page relays the new "start" event.
    await page.getByRole("link", { name: "Turn it on" }).click();
    await page.getByRole("link", { name: "Turn it off" }).waitFor();
    assert.equal(await page.locator("#usage-setting").textContent(), " Anonymous usage data: on. Turn it off");
    await app.recorder.received(1);
    assert.deepEqual(app.recorder.events.map((e) => [e.path, e.type, e.body.event]),
      [["/v1/events", "application/json", "start"]]);
    assert.match(app.recorder.events[0].body.install, /^[0-9a-f]{32}$/);

    // Nothing was scanned and no audit made: a reload opens on Start.
    await page.reload();
    await stepShown(page, "start");
    assert.equal(await page.locator("#consent").isHidden(), true);

    // Two additions reached the program; the empty one never did.
    assert.equal(requests.filter((r) => r === "POST /api/add").length, 2);
    assert.deepEqual(support.consoleLines(seen), [
      ["error", "Failed to load resource: the server responded with a status of 400 (Bad Request)", "/api/statement"],
    ]);
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.violations, []);
  } finally {
    await page.close();
    await app.stop();
  }
});

test("the lead counts one tool found as one tool", async () => {
  const app = await startApp((work) => {
    desktopEntries(path.join(work, "apps"), ["Slack Desktop", "Solitaire"]);
    return ["--test-apps-dir", path.join(work, "apps")];
  });
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await page.locator("#scan-browsers").uncheck();
    await page.getByRole("button", { name: "Look for my tools" }).click();
    await stepShown(page, "review");
    assert.deepEqual(await toolNames(page), ["Slack"]);
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm found 1 tool on this computer. Include the ones you use for work, skip the rest. " +
      "Anything you mark personal is never asked about again.");
    assert.equal(await (await toolCard(page, "Slack")).locator(".line").textContent(),
      "chat. installed: Slack Desktop");

    // A reload after a scan opens on Your tools.
    await page.reload();
    await stepShown(page, "review");
    assert.deepEqual(await toolNames(page), ["Slack"]);

    assert.deepEqual(support.consoleLines(seen), []);
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.violations, []);
  } finally {
    await page.close();
    await app.stop();
  }
});
