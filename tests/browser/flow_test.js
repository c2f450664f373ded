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

// A Chrome History database: the tables of tests/support/chrome_history.sql
// with the visits given.
function chromeHistory(file, visits) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const rows = visits.map((visit, i) => {
    const time = (Date.parse(visit.at) / 1000 + CHROME_EPOCH_OFFSET_S) * 1000000;
    return "INSERT INTO urls (id, url, title, visit_count, typed_count, last_visit_time, hidden) VALUES (" + (i + 1) + ", '" + visit.url + "', '', 1, 0, " + time + ", 0);\n" +
      "INSERT INTO visits (id, url, visit_time, from_visit, transition, segment_id, visit_duration) VALUES (" + (i + 1) + ", " + (i + 1) + ", " + time + ", 0, 0, 0, " +
      visit.seconds * 1000000 + ");\n";
  });
  const schema = fs.readFileSync(path.join(__dirname, "..", "support", "chrome_history.sql"), "utf8");
  const sql = schema + rows.join("");
  execFileSync("sqlite3", [file], { input: sql });
}

function desktopEntries(folder, names) {
  fs.mkdirSync(folder, { recursive: true });
  names.forEach((name, i) => {
    fs.writeFileSync(path.join(folder, "app" + i + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name + "\n");
  });
}

// What the add field must suggest: every name of the built-in catalog, in its order.
const CATALOG_ENDS = (() => {
  const catalog = path.join(__dirname, "..", "..", "detect", "catalog", "catalog.json");
  const vendors = JSON.parse(fs.readFileSync(catalog, "utf8")).vendors;
  return { count: vendors.length, first: vendors[0].vendor, last: vendors[vendors.length - 1].vendor };
})();

// How many names the add field suggests, and the first and the last.
function catalogEnds(page) {
  return page.locator("#catalog option").evaluateAll((options) => ({
    count: options.length,
    first: options[0] && options[0].value,
    last: options[options.length - 1] && options[options.length - 1].value,
  }));
}

function texts(page, selector) {
  return page.locator(selector).allTextContents();
}

// The vendor names of the tool cards, in page order.
function toolNames(page) {
  return page.$$eval("#tools .name", (headings) => headings.map((h) => h.firstChild.textContent));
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
      .find((li) => li.querySelector(".name").firstChild.textContent === vendor);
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

// Scans from the start step with one of its two sources left out, and waits
// for the tools step.
async function scanWithout(page, source) {
  await page.locator(`#scan-${source}`).uncheck();
  await page.getByRole("button", { name: "Look for my tools" }).click();
  await stepShown(page, "review");
}

async function errorLine(page) {
  return (await page.locator("#error").isVisible()) ? page.locator("#error").textContent() : "";
}

// A running trelm-audit with a fresh data folder and a usage-data recorder.
async function startApp(args, env = () => ({})) {
  const work = support.tempDir("trelm-flow-");
  const data = path.join(work, "data");
  const recorder = await support.startRecorder();
  const program = support.startProgram(binary, ["--data", data, "--test-as-of", AS_OF, ...args(work)],
    { TRELM_TELEMETRY_URL: recorder.url, ...env(work) });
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

// A new page, watched for errors, with the method and path of every request it sends.
async function openPage() {
  const page = await browser.context.newPage();
  const seen = await support.watch(page);
  const requests = [];
  page.on("request", (request) => requests.push(request.method() + " " + new URL(request.url()).pathname));
  return { page, seen, requests };
}

before(async () => {
  browser = await support.launchBrowser();
});

after(async () => {
  await browser.close();
});

test("without a scan, tools added by hand reach the costs step", async () => {
  const app = await startApp(() => []);
  const { page, seen, requests } = await openPage();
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
    assert.deepEqual(await catalogEnds(page), CATALOG_ENDS);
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
    assert.deepEqual(await catalogEnds(page), CATALOG_ENDS,
      "the suggestions stay after additions and decisions");
    await support.screenshots(page, shots, "hand-1-review");
    await support.assertAccessible(page, "hand-1-review");

    // Costs: four statements; the second has no rows and is refused, the
    // third has rows but not one charge Trelm can read.
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");
    const statements = {
      "may.csv": "date,description,amount,currency\n2024-05-02,INTUIT QUICKBOOKS,30.00,USD\n" +
        "2024-05-09,OUR LEDGER,15.99,USD\n05/12/2024,OUR LEDGER,15.99,USD\n",
      "empty.csv": "date,description,amount,currency\n",
      "bank.csv": "Datum;Omschrijving;Bedrag\n2024-05-02;INTUIT QUICKBOOKS;-30,00\n2024-05-09;OUR LEDGER;-15,99\n",
      // A Latin-1 byte: the browser reads the file as UTF-8 and sends U+FFFD.
      "june.csv": Buffer.concat([Buffer.from("date,description,amount,currency\n2024-05-28,CAF"),
        Buffer.from([0xc9]), Buffer.from(" QUICKBOOKS,30.00,USD\n")]),
    };
    const files = Object.keys(statements).map((name) => {
      const file = path.join(app.work, name);
      fs.writeFileSync(file, statements[name]);
      return file;
    });
    await page.locator("#statement-files").setInputFiles(files);
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 3 &&
      document.getElementById("statement-files").files.length === 0);
    assert.equal(await errorLine(page),
      "Something went wrong: empty.csv: no rows Trelm can read (a CSV with a date, a description and an amount). " +
      "It holds only column names and no transactions (the export may be of an empty period).");
    const semicolons = "Its columns are separated by semicolons, not commas. Trelm can't tell which column holds " +
      "the date, the description or the amount (its columns are \"Bedrag\", \"Datum\" and \"Omschrijving\"). Its " +
      "amounts are not plain numbers (the first is \"-30,00\"): open it in a spreadsheet, rename the column " +
      "\"Datum\" to \"Date\", the column \"Omschrijving\" to \"Description\" and the column \"Bedrag\" to " +
      "\"Amount\", write the amounts with a point before the cents and no currency sign (like 12.50), and save it " +
      "as CSV, with commas between the columns.";
    const skipped = "1 row was skipped because it has a date not written as YYYY-MM-DD (row 4: \"05/12/2024\"): " +
      "open it in a spreadsheet, change the dates to the form YYYY-MM-DD (like 2024-01-31), and save it as CSV, " +
      "with commas.";
    assert.deepEqual(await texts(page, "#statements li > span"), [
      "bank.csv: 2 rows, no charges read: " + semicolons,
      "june.csv: 1 rows, 1 charges",
      "may.csv: 3 rows, 2 charges. " + skipped,
    ]);
    const why = page.locator("#statements li .why");
    assert.deepEqual(await why.allTextContents(), [semicolons, skipped]);
    assert.equal(await why.first().evaluate((line) => getComputedStyle(line).color), "rgb(179, 38, 30)",
      "the reason is in the error colour");
    const stored = path.join(app.data, "statements");
    assert.deepEqual(fs.readdirSync(stored).sort(), ["bank.csv", "june.csv", "may.csv"]);
    assert.equal(fs.readFileSync(path.join(stored, "may.csv"), "utf8"), statements["may.csv"]);
    assert.equal(fs.readFileSync(path.join(stored, "june.csv"), "utf8"),
      "date,description,amount,currency\n2024-05-28,CAF\ufffd QUICKBOOKS,30.00,USD\n");
    await support.screenshots(page, shots, "hand-2-costs");
    await support.assertAccessible(page, "hand-2-costs");

    for (const [name, left] of [["june.csv", 2], ["bank.csv", 1]]) {
      await page.locator("#statements li").filter({ hasText: name }).getByRole("button", { name: "Remove" }).click();
      await page.waitForFunction((left) => document.querySelectorAll("#statements li").length === left, left);
    }
    assert.deepEqual(await texts(page, "#statements li > span"), ["may.csv: 3 rows, 2 charges. " + skipped]);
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
    support.assertQuiet(seen, [
      ["error", "Failed to load resource: the server responded with a status of 400 (Bad Request)", "/api/statement"],
    ]);
  } finally {
    await page.close();
    await app.stop();
  }
});

test("statements in two currencies say so on Costs, where the audit's refusal shows too", async () => {
  const app = await startApp(() => []);
  const { page, seen } = await openPage();
  try {
    await page.goto(app.address);
    await page.getByRole("link", { name: "Skip this and add your tools yourself." }).click();
    await stepShown(page, "review");
    await page.locator("#add-name").fill("quickbooks");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await decided(page, "QuickBooks", "include");
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");

    const statements = {
      "card.csv": "date,description,amount,currency\n2024-05-02,INTUIT QUICKBOOKS,30.00,USD\n",
      "mixed.csv": "date,description,amount,currency\n2024-05-02,INTUIT QUICKBOOKS,30.00,GBP\n" +
        "2024-05-09,CORNER SHOP,4.00,EUR\n",
    };
    const files = Object.keys(statements).map((name) => {
      const file = path.join(app.work, name);
      fs.writeFileSync(file, statements[name]);
      return file;
    });
    await page.locator("#statement-files").setInputFiles(files);
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 2);
    assert.deepEqual(await texts(page, "#statements li > span"), [
      "card.csv: 1 rows, 1 charges",
      "mixed.csv: 2 rows, 2 charges. Its amounts are in EUR, GBP: the audit needs one currency, so convert them first.",
    ]);

    // The refusal stands beside the statements, not in the page's error line.
    await page.getByRole("button", { name: "Make my audit" }).click();
    const refusal = page.locator("#costs #costs-refusal");
    await refusal.waitFor();
    assert.equal(await refusal.textContent(), "discover: expenses in more than one currency: convert them first, " +
      "with the rate and its date: EUR in mixed.csv; GBP in mixed.csv; USD in card.csv");
    assert.equal(await errorLine(page), "");
    await stepShown(page, "costs");
    await support.screenshots(page, shots, "currencies-costs");
    await support.assertAccessible(page, "currencies-costs");

    // Removing the statement clears the refusal, and the audit is made.
    await page.locator("#statements li").filter({ hasText: "mixed.csv" }).getByRole("button", { name: "Remove" })
      .click();
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 1);
    assert.equal(await refusal.isHidden(), true);
    await page.getByRole("button", { name: "Make my audit" }).click();
    await stepShown(page, "results");
    support.assertQuiet(seen, [
      ["error", "Failed to load resource: the server responded with a status of 400 (Bad Request)", "/api/report"],
    ]);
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
  const { page, seen } = await openPage();
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await scanWithout(page, "browsers");
    assert.deepEqual(await toolNames(page), ["Slack"]);
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm found 1 tool on this computer. Include the ones you use for work, skip the rest. " +
      "Anything you mark personal is never asked about again.");
    assert.equal(await (await toolCard(page, "Slack")).locator(".line").textContent(),
      "chat. installed: Slack Desktop");

    // A reload after a scan opens on Your tools, with the catalog's names offered.
    await page.reload();
    await stepShown(page, "review");
    assert.deepEqual(await toolNames(page), ["Slack"]);
    assert.deepEqual(await catalogEnds(page), CATALOG_ENDS);

    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});

// Chrome history and one desktop entry: HubSpot, Figma and Slack used in the
// browser, Notion's website only visited, Zoom installed, one unknown site.
function scanFixtures(work) {
  const history = path.join(work, "profiles", "Google", "Chrome", "User Data", "Default", "History");
  chromeHistory(history, [
    { url: "https://app.hubspot.com/contacts/1", at: "2024-05-20T09:00:00Z", seconds: 600 },
    { url: "https://app.hubspot.com/contacts/2", at: "2024-05-21T09:00:00Z", seconds: 600 },
    { url: "https://app.hubspot.com/deals", at: "2024-05-21T09:30:00Z", seconds: 300 },
    { url: "https://www.figma.com/file/abc", at: "2024-05-22T14:00:00Z", seconds: 900 },
    { url: "https://www.figma.com/file/def", at: "2024-05-23T14:00:00Z", seconds: 900 },
    { url: "https://app.slack.com/client/T1", at: "2024-05-24T08:00:00Z", seconds: 120 },
    { url: "https://app.slack.com/client/T2", at: "2024-05-25T08:00:00Z", seconds: 120 },
    { url: "https://www.notion.com/pricing", at: "2024-05-26T10:00:00Z", seconds: 30 },
    { url: "https://example.org/news", at: "2024-05-26T11:00:00Z", seconds: 30 },
  ]);
  desktopEntries(path.join(work, "apps"), ["Zoom Workplace"]);
  return ["--test-history", history, "--test-apps-dir", path.join(work, "apps")];
}

test("a person walks through every step", async () => {
  const app = await startApp(scanFixtures);
  const data = app.data;
  const recorder = app.recorder;
  const { page, seen, requests } = await openPage();
  try {
    // Start: the usage-data question.
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await stepShown(page, "start");
    assert.equal(await page.locator("#steps li.on").textContent(), "Start");
    await support.screenshots(page, shots, "1-start");
    await support.assertAccessible(page, "1-start");

    await page.getByRole("button", { name: "Yes, send anonymous usage data" }).click();
    await page.locator("#consent").waitFor({ state: "hidden" });
    assert.equal(await page.locator("#usage-setting").textContent(), " Anonymous usage data: on. Turn it off");
    await recorder.received(1);
    await support.assertAccessible(page, "1-start answered");

    // Your tools: the scan finds four tools in the history and one installed.
    await page.getByRole("button", { name: "Look for my tools" }).click();
    await stepShown(page, "review");
    assert.deepEqual(await texts(page, "#steps li.done"), ["Start"]);
    assert.deepEqual(await toolNames(page), ["HubSpot", "Figma", "Slack", "Zoom", "Notion"]);
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm found 5 tools on this computer. Include the ones you use for work, skip the rest. " +
      "Anything you mark personal is never asked about again.");
    assert.equal(await page.locator("#tool-count").textContent(), "0 included, 0 of 5 decided");
    assert.equal(await page.locator("#no-history").isHidden(), true, "the history was found");

    const notion = await toolCard(page, "Notion");
    assert.equal(await notion.getAttribute("class"), "tool website-only");
    assert.equal(await notion.locator(".line").textContent(),
      "docs. only visited its website 1 time (never signed in to the app)");
    assert.equal(await notion.locator(".line").evaluate((line) => getComputedStyle(line, "::after").content),
      "\" · You've only visited its website.\"");
    const zoom = await toolCard(page, "Zoom");
    assert.equal(await zoom.locator(".line").textContent(), "meetings. installed: Zoom Workplace");
    assert.equal(await zoom.locator(".path").textContent(), "keep it");
    assert.equal(await (await toolCard(page, "HubSpot")).locator(".path").textContent(), "you could build it");

    // Nothing included yet: the costs step is refused.
    await page.getByRole("button", { name: "Next: costs" }).click();
    assert.equal(await errorLine(page), "Something went wrong: include at least one tool first");
    await stepShown(page, "review");
    await support.screenshots(page, shots, "2-review-refused");
    await support.assertAccessible(page, "2-review-refused");

    const decisions = [["HubSpot", "Include", "include"], ["Figma", "Skip", "exclude"], ["Slack", "Personal", "personal"]];
    for (const [vendor, button, decision] of decisions) {
      await (await toolCard(page, vendor)).getByRole("button", { name: button, exact: true }).click();
      await decided(page, vendor, decision);
    }
    assert.equal(await errorLine(page), "");
    assert.equal(await page.locator("#tool-count").textContent(), "1 included, 3 of 5 decided");

    // Only used tools without a decision are included; Notion was only visited.
    await page.getByRole("button", { name: "Include everything I use" }).click();
    await decided(page, "Zoom", "include");
    assert.equal(await page.locator("#tool-count").textContent(), "2 included, 4 of 5 decided");
    assert.equal(await (await toolCard(page, "Notion")).getAttribute("class"), "tool website-only");
    assert.deepEqual(await page.locator("#tools > li").evaluateAll((items) => items.map((li) => li.className)),
      ["tool include", "tool exclude", "tool personal", "tool include", "tool website-only"]);

    await page.locator("#add-name").fill("QuickBooks");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await decided(page, "QuickBooks", "include");
    assert.equal(await page.locator("#tool-count").textContent(), "3 included, 5 of 6 decided");
    assert.match(await page.locator("#review-lead").textContent(), /^Trelm found 5 tools on this computer\./);
    await support.screenshots(page, shots, "3-review");
    await support.assertAccessible(page, "3-review");

    // Costs: one statement.
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");
    const statement = path.join(app.work, "card.csv");
    fs.writeFileSync(statement, "date,description,amount,currency\n" +
      "2024-04-02,HUBSPOT MARKETING,50.00,USD\n2024-05-02,HUBSPOT MARKETING,50.00,USD\n" +
      "2024-04-09,ZOOM.US 888-799-9666,15.99,USD\n2024-05-09,ZOOM.US 888-799-9666,15.99,USD\n" +
      "2024-04-20,INTUIT QUICKBOOKS,30.00,USD\n2024-05-20,INTUIT QUICKBOOKS,30.00,USD\n");
    await page.locator("#statement-files").setInputFiles([statement]);
    await page.locator("#statements li").waitFor();
    assert.deepEqual(await texts(page, "#statements li > span"), ["card.csv: 6 rows, 6 charges"]);
    await support.screenshots(page, shots, "4-costs");
    await support.assertAccessible(page, "4-costs");

    // Results: the report drawn from its Markdown, and the four files.
    await page.getByRole("button", { name: "Make my audit" }).click();
    await stepShown(page, "results");
    assert.deepEqual(await texts(page, "#steps li.done"), ["Start", "Your tools", "Costs"]);
    const reports = fs.readdirSync(path.join(data, "reports"));
    assert.equal(reports.length, 1);
    const folder = path.join(data, "reports", reports[0]);
    assert.equal(await page.locator("#where").textContent(), "Saved on this computer in " + folder);
    // The report as the person sees it, written out from the audit's rules:
    // three tools with monthly charges, HubSpot to build, nothing to cancel.
    const row = (cells, tag = "td") => "<tr>" + cells.map((c) => "<" + tag + ">" + c + "</" + tag + ">").join("") + "</tr>";
    const table = (name, head, rows) => "<div class=\"table-frame\"><div class=\"table-scroll\" tabindex=\"0\" " +
      "role=\"region\" aria-label=\"Table: " + name + "\"><table><thead>" + row(head, "th") + "</thead><tbody>" +
      rows.map((r) => row(r)).join("") + "</tbody></table></div></div>";
    const reportHtml = [
      "<h1>Trelm Audit</h1>",
      "<p>As of 31 May 2024.</p>",
      "<p><strong>You pay about $95.99 a month for 3 tools. You could save $0.00 a month ($0.00 a year) without " +
        "building anything, and $50.00 a month in all if you build your own software for the rest.</strong></p>",
      "<h2>What to do with each tool</h2>",
      table("What to do with each tool", ["Tool", "What to do", "Why", "Monthly"], [
        ["HubSpot", "Replace with your own software",
          "customer records, a pipeline and notes: plain records and a workflow your own software holds", "$50.00"],
        ["QuickBooks", "Keep it", "the ledger and tax filings carry compliance: integrate with it", "$30.00"],
        ["Zoom", "Keep it", "live video with other people: keep it", "$15.99"]]),
      "<h2>Build your own software (optional)</h2>",
      "<p>Your own software could do the job of HubSpot: $50.00 a month ($600.00 a year) you'd no longer pay, " +
        "before your own hosting and upkeep. Give <strong>the brief for your AI</strong> " +
        "(<code>brief-for-your-ai.md</code>) and <strong>the applications log</strong> to your AI coding " +
        "assistant and ask it to follow the brief. Run the new software alongside the old for a few weeks " +
        "before you cancel anything.</p>",
      "<h2>Renewals coming</h2>",
      table("Renewals coming", ["Tool", "Renews", "How often", "Monthly"], [
        ["HubSpot", "1 Jun 2024", "monthly", "$50.00"],
        ["Zoom", "8 Jun 2024", "monthly", "$15.99"],
        ["QuickBooks", "19 Jun 2024", "monthly", "$30.00"]]),
      "<h2>What this audit can't see</h2>",
      "<p>Trelm saw what it was given, over a window of time. Tools you use rarely or pay for from another card, " +
        "work that comes once a season or once a year, and work kept outside any tool won't be here. Tell your " +
        "AI about them before it plans anything: the brief asks it to.</p>",
      "<h2>Every tool, in detail</h2>",
      table("Every tool, in detail",
        ["Tool", "Monthly", "How often billed", "People using it (active)", "Unused seats", "Seen in"], [
        ["HubSpot", "$50.00", "monthly", "1 (1)", "\u2013", "browser history and expenses"],
        ["QuickBooks", "$30.00", "monthly", "1 (1)", "\u2013", "added by you and expenses"],
        ["Zoom", "$15.99", "monthly", "\u2013", "\u2013", "expenses and installed apps"]]),
      "<p>Based on: discover (sign-ins, expenses, egress, seats). Every figure comes from what Trelm was given; " +
        "nothing is estimated.</p>",
    ].join("\n");
    assert.equal(await page.locator("#report").innerHTML(), reportHtml);
    assert.ok(await page.locator("#report h1").count() >= 1, "the report has its title");
    assert.ok(await page.locator("#report table").count() >= 1, "the report has a table");
    assert.deepEqual(await texts(page, "#files a"),
      ["Your report", "The brief for your AI", "The applications log", "Everything, as data (JSON)"]);
    await support.screenshots(page, shots, "5-results");
    await support.assertAccessible(page, "5-results");
    // On a phone the report's wide tables scroll inside it; the page keeps its width.
    await page.setViewportSize({ width: 390, height: 844 });
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
    await page.setViewportSize({ width: 1280, height: 800 });

    const names = ["report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"];
    for (const [i, name] of names.entries()) {
      const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#files a").nth(i).click()]);
      assert.equal(download.suggestedFilename(), name);
      assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(path.join(folder, name))), name);
    }

    // A reload opens where the state says: the last report.
    await page.reload();
    await stepShown(page, "results");
    assert.equal(await page.locator("#report").innerHTML(), reportHtml);

    // Change something goes back to the costs with the statement listed.
    await page.getByRole("button", { name: "Change something" }).click();
    await stepShown(page, "costs");
    assert.deepEqual(await texts(page, "#statements li > span"), ["card.csv: 6 rows, 6 charges"]);
    await page.getByRole("button", { name: "Make my audit" }).click();
    await stepShown(page, "results");

    // The footer switches usage data off and on again; "on" draws a new install id.
    await recorder.received(4);
    await page.getByRole("link", { name: "Turn it off" }).click();
    await page.getByRole("link", { name: "Turn it on" }).waitFor();
    assert.equal(await page.locator("#usage-setting").textContent(), " Anonymous usage data: off. Turn it on");
    await page.getByRole("link", { name: "Turn it on" }).click();
    await page.getByRole("link", { name: "Turn it off" }).waitFor();
    await recorder.received(5);

    // Forget everything: a cancelled confirmation sends nothing.
    const confirmations = [];
    page.once("dialog", (dialog) => {
      confirmations.push(dialog.message());
      dialog.dismiss();
    });
    const sentBefore = requests.length;
    await page.getByRole("button", { name: "Forget everything" }).click();
    await stepShown(page, "results");
    assert.ok(fs.existsSync(path.join(data, "state.json")));

    page.once("dialog", (dialog) => {
      confirmations.push(dialog.message());
      dialog.accept();
    });
    await page.getByRole("button", { name: "Forget everything" }).click();
    await stepShown(page, "start");
    assert.deepEqual(requests.slice(sentBefore).filter((r) => r.endsWith("/api/forget")), ["POST /api/forget"]);
    assert.deepEqual(confirmations, Array(2).fill(
      "Delete everything Trelm saved on this computer: your choices, statements and reports?"));
    await page.locator("#consent").waitFor();
    assert.equal(await page.locator("#usage-setting").textContent(), "");
    // Only what the running program holds stays: its lock, which goes with
    // it, and its launch page, which it removes when it stops.
    assert.deepEqual(fs.readdirSync(data), ["launch", "trelm.lock"]);
    await support.screenshots(page, shots, "6-forgotten");
    await support.assertAccessible(page, "6-forgotten");

    // The usage events went to the endpoint, relayed by the page: one install
    // id until usage data was switched off, a new one after.
    await recorder.received(6);
    const events = recorder.events.map((e) => e.body);
    assert.deepEqual(events.map((e) => e.event).sort(), ["forget", "report", "report", "scan", "start", "start"]);
    for (const posted of recorder.events) {
      assert.equal(posted.path, "/v1/events");
      assert.equal(posted.type, "application/json");
    }
    const installs = (name) => [...new Set(events.filter((e) => e.event === name).map((e) => e.install))];
    const [first, second] = installs("start");
    assert.match(first, /^[0-9a-f]{32}$/);
    assert.match(second, /^[0-9a-f]{32}$/);
    assert.notEqual(first, second);
    assert.deepEqual([installs("scan"), installs("report"), installs("forget")].map((ids) => ids.map((id) =>
      id === first ? "first" : id === second ? "second" : id)), [["first"], ["first"], ["second"]]);
    const report = events.find((e) => e.event === "report").data;
    assert.deepEqual(
      { vendors: report.vendors, included: report.included, skipped: report.skipped, personal: report.personal,
        added_known: report.added_known, statement: report.statement },
      { vendors: ["HubSpot", "Zoom", "QuickBooks"], included: 3, skipped: 1, personal: 1, added_known: 1,
        statement: true });
    const scan = events.find((e) => e.event === "scan").data;
    assert.deepEqual({ found: scan.found, used: scan.used, website_only: scan.website_only },
      { found: 5, used: 4, website_only: 1 });

    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});


// What has the focus, as a person would name it: a tool's button by its tool,
// a heading by its level, a field by its id, anything else by its role and text.
function focused(page) {
  return page.evaluate(() => {
    const target = document.activeElement;
    if (!target || target === document.body) return "nothing";
    const text = target.textContent.replace(/\s+/g, " ").trim();
    const card = target.closest(".tool");
    if (card) return card.querySelector(".name").firstChild.textContent + ": " + text;
    if (/^H[1-6]$/.test(target.tagName)) return target.tagName.toLowerCase() + " " + text;
    if (target.tagName === "INPUT") return "#" + target.id;
    if (target.getAttribute("role") === "region") return "region " + target.getAttribute("aria-label");
    return (target.tagName === "A" ? "link " : "button ") + text;
  });
}

async function press(page, key, times = 1) {
  for (let i = 0; i < times; i += 1) await page.keyboard.press(key);
}

test("the whole way can be walked with the keyboard alone", async () => {
  const app = await startApp(scanFixtures);
  const { page, seen } = await openPage();
  const focus = async (expected, why) => assert.equal(await focused(page), expected, why);
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await focus("nothing");

    // The question first; the answer takes the focus to the step's heading.
    await press(page, "Tab");
    await focus("button Yes, send anonymous usage data");
    await press(page, "Tab");
    await focus("button No thanks");
    await press(page, "Shift+Tab");
    await press(page, "Space");
    await page.locator("#consent").waitFor({ state: "hidden" });
    await focus("h1 Find the software you pay for", "the panel with the pressed button is gone");

    await press(page, "Tab");
    await focus("#scan-browsers");
    await press(page, "Tab", 2);
    await focus("button Look for my tools");
    await press(page, "Enter");
    await stepShown(page, "review");
    await focus("h1 Your tools", "a new step starts at its heading");
    assert.deepEqual(await toolNames(page), ["HubSpot", "Figma", "Slack", "Zoom", "Notion"]);

    // Each decision redraws the list; the focus stays on the same button of the same tool.
    await press(page, "Tab");
    await focus("button Include everything I use");
    await press(page, "Tab");
    await focus("HubSpot: Include");
    await press(page, "Enter");
    await decided(page, "HubSpot", "include");
    await focus("HubSpot: Include");
    assert.equal(await page.locator("#tool-count").textContent(), "1 included, 1 of 5 decided");
    assert.equal(await page.locator("#tool-count").getAttribute("aria-live"), "polite");

    await press(page, "Tab", 4);
    await focus("Figma: Skip");
    await press(page, "Space");
    await decided(page, "Figma", "exclude");
    await focus("Figma: Skip");

    await press(page, "Tab", 4);
    await focus("Slack: Personal");
    await press(page, "Enter");
    await decided(page, "Slack", "personal");
    await focus("Slack: Personal");
    await support.screenshots(page, shots, "keyboard-review");

    await press(page, "Shift+Tab", 9);
    await focus("button Include everything I use");
    await press(page, "Enter");
    await decided(page, "Zoom", "include");
    await focus("button Include everything I use", "the button was busy, not gone");
    assert.equal(await page.locator("#tool-count").textContent(), "2 included, 4 of 5 decided");

    // Five tools of three buttons each, then the add field.
    await press(page, "Tab", 16);
    await focus("#add-name");
    await page.keyboard.type("QuickBooks");
    await press(page, "Enter");
    await decided(page, "QuickBooks", "include");
    await focus("#add-name");
    await press(page, "Tab", 2);
    await focus("button Next: costs");
    await press(page, "Enter");
    await stepShown(page, "costs");
    await focus("h1 What you pay");

    // The file field opens the chooser from the keyboard; two statements, one removed again.
    const card = path.join(app.work, "card.csv");
    fs.writeFileSync(card, "date,description,amount,currency\n2024-05-02,HUBSPOT MARKETING,50.00,USD\n");
    const extra = path.join(app.work, "extra.csv");
    fs.writeFileSync(extra, "date,description,amount,currency\n2024-05-09,ZOOM.US,15.99,USD\n");
    // The driver is told to catch the chooser before the field has the focus,
    // so that its word has reached the browser well before the key does.
    const chooserOpened = page.waitForEvent("filechooser");
    await press(page, "Tab");
    await focus("#statement-files");
    await press(page, "Space");
    const chooser = await chooserOpened;
    await chooser.setFiles([card, extra]);
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 2);
    await focus("#statement-files");
    await press(page, "Tab", 2);
    await focus("button Remove");
    await press(page, "Enter");
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 1);
    await focus("h1 What you pay", "the pressed button went with its statement");
    assert.deepEqual(fs.readdirSync(path.join(app.data, "statements")), ["card.csv"]);

    await press(page, "Tab", 4);
    await focus("button Make my audit");
    await press(page, "Shift+Tab");
    await focus("button Back");
    await press(page, "Tab");
    await press(page, "Enter");
    await stepShown(page, "results");
    await focus("h2 Your files");

    // The four downloads, the report's tables that scroll sideways, and back to the costs once.
    const names = ["report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"];
    const labels = ["Your report", "The brief for your AI", "The applications log", "Everything, as data (JSON)"];
    for (const [i, name] of names.entries()) {
      await press(page, "Tab");
      await focus("link " + labels[i]);
      const [download] = await Promise.all([page.waitForEvent("download"), press(page, "Enter")]);
      assert.equal(download.suggestedFilename(), name);
      await focus("link " + labels[i]);
    }
    // HubSpot's one charge gives no renewal: two tables.
    for (const name of ["What to do with each tool", "Every tool, in detail"]) {
      await press(page, "Tab");
      await focus("region Table: " + name);
    }
    await press(page, "Tab");
    await focus("button Change something");
    await press(page, "Enter");
    await stepShown(page, "costs");
    await focus("h1 What you pay");
    await press(page, "Tab", 4);
    await focus("button Make my audit");
    await press(page, "Space");
    await stepShown(page, "results");
    await focus("h2 Your files");

    // The footer's switch keeps the focus on the redrawn link.
    await press(page, "Tab", 8);
    await focus("button Forget everything");
    await press(page, "Tab");
    await focus("link Turn it off");
    await press(page, "Enter");
    await page.getByRole("link", { name: "Turn it on" }).waitFor();
    await focus("link Turn it on");

    page.once("dialog", (dialog) => dialog.accept());
    await press(page, "Shift+Tab");
    await focus("button Forget everything");
    await press(page, "Enter");
    await stepShown(page, "start");
    await focus("h1 Find the software you pay for");
    await page.locator("#consent").waitFor();
    await press(page, "Tab");
    await focus("button Yes, send anonymous usage data");
    assert.deepEqual(fs.readdirSync(app.data), ["launch", "trelm.lock"]);

    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});

test("refusals say in words what happened", async () => {
  const app = await startApp(() => []);
  const { page, seen, requests } = await openPage();
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();

    // A reply without an error text of its own stands for its status in words;
    // one with an error text keeps it.
    const cases = [
      [400, "", "Trelm couldn't read what the page sent"],
      [403, "not this server", "Trelm refused the request (open Trelm's page from the address Trelm printed)"],
      [404, "", "Trelm has no such page or file"],
      [413, "", "what the page sent is larger than 32 MiB, so Trelm didn't take it"],
      [414, "", "the address the page asked for is too long for Trelm"],
      [431, "", "the request's headers are too large for Trelm"],
      [500, "", "Trelm ran into a problem of its own"],
      [503, "", "Trelm refused the request (status 503)"],
      [400, "{\"error\":\"consent: true or false\"}", "consent: true or false"],
      [500, "{\"error\":7}", "Trelm ran into a problem of its own"],
    ];
    for (const [status, body, expected] of cases) {
      const message = await page.evaluate(async ([status, body]) =>
        (await failure(new Response(body, { status: status }))).message, [status, body]);
      assert.equal(message, expected, status + " " + body);
    }

    await page.getByRole("link", { name: "Skip this and add your tools yourself." }).click();
    await page.locator("#add-name").fill("QuickBooks");
    await page.locator("#add-name").press("Enter");
    await decided(page, "QuickBooks", "include");
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");

    // One byte over 32 MiB is never sent; the file next to it still is.
    const big = path.join(app.work, "big.csv");
    fs.writeFileSync(big, Buffer.alloc(32 * 1024 * 1024 + 1, "a"));
    const small = path.join(app.work, "small.csv");
    fs.writeFileSync(small, "date,description,amount,currency\n2024-05-02,INTUIT QUICKBOOKS,30.00,USD\n");
    await page.locator("#statement-files").setInputFiles([big, small]);
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 1);
    assert.equal(await errorLine(page), "Something went wrong: big.csv is larger than 32 MiB and was not added");
    assert.deepEqual(requests.filter((r) => r === "POST /api/statement"), ["POST /api/statement"]);
    assert.deepEqual(fs.readdirSync(path.join(app.data, "statements")), ["small.csv"]);
    await support.assertAccessible(page, "costs with a refused file");

    // Under the limit as a file, over it as text: each byte that is not UTF-8
    // becomes three, and the program refuses the body.
    const grown = path.join(app.work, "grown.csv");
    fs.writeFileSync(grown, Buffer.alloc(12 * 1024 * 1024, 0xc9));
    await page.locator("#statement-files").setInputFiles([grown]);
    await page.waitForFunction(() => document.getElementById("statement-files").files.length === 0);
    assert.equal(await errorLine(page), "Something went wrong: grown.csv is larger than 32 MiB and was not added");
    assert.deepEqual(fs.readdirSync(path.join(app.data, "statements")), ["small.csv"]);

    // No answer at all, as when the program has been stopped.
    await page.route("**/api/statement/remove", (route) => route.abort());
    await page.getByRole("button", { name: "Remove" }).click();
    await page.locator("#error").filter({ hasText: "answer" }).waitFor();
    assert.equal(await errorLine(page), "Something went wrong: Trelm didn't answer (is it still running?)");

    support.assertQuiet(seen, [
      ["error", "Failed to load resource: the server responded with a status of 413 (Payload Too Large)", "/api/statement"],
      ["error", "Failed to load resource: net::ERR_FAILED", "/api/statement/remove"],
    ]);
  } finally {
    await page.close();
    await app.stop();
  }
});

// A Chrome history that is read, an Edge history that is a damaged file and a
// Firefox history of another layout.
function unreadableHistories(work) {
  const profiles = path.join(work, "profiles");
  const chrome = path.join(profiles, "Google", "Chrome", "User Data", "Default", "History");
  chromeHistory(chrome, [{ url: "https://app.slack.com/client/T1", at: "2024-05-24T08:00:00Z", seconds: 120 }]);
  const edge = path.join(profiles, "Microsoft", "Edge", "User Data", "Default", "History");
  fs.mkdirSync(path.dirname(edge), { recursive: true });
  fs.writeFileSync(edge, "what is left of a history file after a crash");
  const firefox = path.join(profiles, "Mozilla", "Firefox", "Profiles", "ab12.default", "places.sqlite");
  fs.mkdirSync(path.dirname(firefox), { recursive: true });
  execFileSync("sqlite3", [firefox], { input: "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT);\n" });
  return ["--test-history", chrome, "--test-history", edge, "--test-history", firefox];
}

test("browser histories that could not be read are named under the lead", async () => {
  const app = await startApp(unreadableHistories);
  const { page, seen } = await openPage();
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await scanWithout(page, "apps");
    assert.deepEqual(await toolNames(page), ["Slack"]);
    assert.equal(await page.locator("#review-lead + p").textContent(),
      "Trelm couldn't read some browser history, so tools used there may be missing. " +
      "Edge, profile Default: the file is damaged. " +
      "Firefox, profile ab12.default: it doesn't hold the tables of this browser's history.");
    await support.screenshots(page, shots, "review-unread-history");
    await support.assertAccessible(page, "review with unread histories");

    // A reload draws the same line from the stored scan.
    await page.reload();
    await stepShown(page, "review");
    assert.equal(await page.locator("#review-lead + p").isVisible(), true);
    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});

test("a stored file Trelm couldn't read is told of once, when the page opens", async () => {
  const kept = "state.json.unreadable-2024-06-30 12.00.00";
  const app = await startApp((work) => {
    fs.mkdirSync(path.join(work, "data"), { recursive: true });
    fs.writeFileSync(path.join(work, "data", "state.json"), "[\"not the choices\"]");
    return ["--test-stamp", "2024-06-30 12.00.00"];
  });
  const { page, seen } = await openPage();
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    const notice = page.locator("#notice");
    assert.equal(await notice.textContent(),
      "Trelm couldn't read the choices it had saved; the file was kept as " + kept);
    assert.equal(fs.readFileSync(path.join(app.data, kept), "utf8"), "[\"not the choices\"]");
    await support.screenshots(page, shots, "start-kept-state");
    await support.assertAccessible(page, "start with a kept file");

    // The steps go on as on a fresh start, and say it no more than once.
    await page.locator("#consent-no").click();
    await page.locator("#consent").waitFor({ state: "hidden" });
    await page.locator("#skip-scan").click();
    await stepShown(page, "review");
    assert.equal(await page.locator("#notice").count(), 1);
    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});

test("a scan that finds no browser history says so under the lead", async () => {
  // Empty user folders: no browser keeps a history where Trelm looks.
  const app = await startApp(() => [], (work) => {
    const roaming = path.join(work, "Roaming");
    const local = path.join(work, "Local");
    fs.mkdirSync(roaming);
    fs.mkdirSync(local);
    return { APPDATA: roaming, LOCALAPPDATA: local };
  });
  const { page, seen } = await openPage();
  try {
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await scanWithout(page, "apps");
    assert.deepEqual(await toolNames(page), []);
    assert.equal(await page.locator("#review-lead").textContent(),
      "Trelm didn't find any known business tools here. Add the tools you use or pay for below.");
    assert.equal(await page.locator("#review-lead + p").isHidden(), true, "no history was unreadable");
    const line = page.locator("#no-history");
    assert.equal(await line.textContent(), "Trelm found no browser history on this computer. It looks where " +
      "Windows browsers keep it, and this computer doesn't run Windows.");
    assert.equal(await line.evaluate((p) => p.previousElementSibling.previousElementSibling.id), "review-lead",
      "the line stands under the lead");
    await support.screenshots(page, shots, "review-no-history");
    await support.assertAccessible(page, "review without browser history");

    // A reload draws it again from the stored scan; on Windows the line stops
    // at what was found.
    await page.reload();
    await stepShown(page, "review");
    assert.equal(await line.isVisible(), true);
    assert.equal(await page.evaluate(() => {
      state.os = "windows";
      drawTools();
      return document.getElementById("no-history").textContent;
    }), "Trelm found no browser history on this computer.");

    // Adding a tool by hand keeps the line: the history is still not found.
    await page.locator("#add-name").fill("QuickBooks");
    await page.locator("#add-name").press("Enter");
    await decided(page, "QuickBooks", "include");
    assert.equal(await line.isVisible(), true);
    support.assertQuiet(seen);
  } finally {
    await page.close();
    await app.stop();
  }
});

// The widest the page ever is, as the browser scrolls it.
function pageWidth(page) {
  return page.evaluate(() => document.scrollingElement.scrollWidth);
}

// At phone width nothing may be wider than the screen, and axe-core, which
// runs at the desktop size too, finds nothing serious.
async function fitsThePhone(page, name) {
  assert.ok(await pageWidth(page) <= PHONE.width, name + ": the page is " + await pageWidth(page) + " px wide");
  await support.assertAccessible(page, name);
  await page.setViewportSize(PHONE);
  assert.ok(await pageWidth(page) <= PHONE.width, name + " after axe-core");
}

const PHONE = { width: 390, height: 844 };

test("at phone width every step fits the screen, with the longest texts", async () => {
  const app = await startApp(unreadableHistories);
  const { page, seen } = await openPage();
  // The longest name the add route takes, with nothing to break it at.
  const longTool = "Our_internal_bookkeeping_and_invoicing_workbook_shared_with_the_accountant".padEnd(80, "_x");
  const longStatement = "Account_Transaction_History_2018-04-18_043121.csv";
  const longestStatement = "Statement_".padEnd(116, "0123456789") + ".csv";
  try {
    await page.setViewportSize(PHONE);
    await page.goto(app.address);
    await page.locator("#consent").waitFor();
    await fitsThePhone(page, "phone start");

    await scanWithout(page, "apps");
    await page.locator("#add-name").fill(longTool);
    await page.locator("#add-name").press("Enter");
    await decided(page, longTool, "include");
    await (await toolCard(page, "Slack")).getByRole("button", { name: "Include", exact: true }).click();
    await decided(page, "Slack", "include");
    assert.equal(await page.locator("#unread-history").isVisible(), true);
    await fitsThePhone(page, "phone review");

    // Costs: a statement without a charge has its name and reason; an empty
    // one with the longest stored name is refused in the error line.
    await page.getByRole("button", { name: "Next: costs" }).click();
    await stepShown(page, "costs");
    const files = {
      [longStatement]: "Buchungstag;Verwendungszweck;Betrag\n" +
        "18.04.2018;SLACK TECHNOLOGIES;-8,78\n18.05.2018;SLACK TECHNOLOGIES;-8,78\n",
      [longestStatement]: "date,description,amount,currency\n" +
        "2024-04-02,SLACK TECHNOLOGIES,8.00,USD\n2024-05-02,SLACK TECHNOLOGIES,8.00,USD\n",
      ["Empty_".padEnd(116, "abcdefghij") + ".csv"]: "date,description,amount\n",
    };
    await page.locator("#statement-files").setInputFiles(Object.entries(files).map(([name, text]) =>
      ({ name, mimeType: "text/csv", buffer: Buffer.from(text) })));
    await page.waitForFunction(() => document.querySelectorAll("#statements li").length === 2 &&
      document.getElementById("statement-files").files.length === 0);
    assert.match(await errorLine(page), /^Something went wrong: Empty_/);
    const labels = await texts(page, "#statements li > span");
    assert.match(labels[0], /^Account_Transaction_History_2018-04-18_043121\.csv: 2 rows, no charges read: /);
    const removes = await page.locator("#statements button").evaluateAll((buttons) =>
      buttons.map((b) => ({ left: b.getBoundingClientRect().left, right: b.getBoundingClientRect().right })));
    assert.equal(removes.length, 2);
    for (const remove of removes) {
      assert.ok(remove.left >= 0 && remove.right <= PHONE.width, "Remove in view: " + JSON.stringify(remove));
    }
    await fitsThePhone(page, "phone costs");
    await support.screenshots(page, shots, "phone-costs");
    await page.setViewportSize(PHONE);

    // Results: each table scrolls in its own named box; the shade shows
    // which way more of it lies, and the keyboard scrolls it.
    await page.getByRole("button", { name: "Make my audit" }).click();
    await stepShown(page, "results");
    await fitsThePhone(page, "phone results");
    const boxes = page.locator("#report .table-scroll");
    assert.ok(await boxes.count() >= 2, "the report has its tables");
    for (let i = 0; i < await boxes.count(); i += 1) {
      const box = boxes.nth(i);
      assert.equal(await box.getAttribute("role"), "region");
      assert.equal(await box.getAttribute("tabindex"), "0");
      assert.match(await box.getAttribute("aria-label"), /^Table: \S/);
      assert.equal(await box.evaluate((b) => getComputedStyle(b).overflowX), "auto");
    }
    const overflowing = await boxes.evaluateAll((all) => all.map((b, i) => [i, b.scrollWidth > b.clientWidth])
      .filter(([, wider]) => wider).map(([i]) => i));
    assert.ok(overflowing.length >= 1, "a table is wider than a phone");
    const wide = boxes.nth(overflowing[0]);
    const frameClasses = () => wide.evaluate((b) => b.parentElement.className);
    const shades = () => wide.evaluate((b) => ["::before", "::after"].map((side) =>
      Number(getComputedStyle(b.parentElement, side).opacity)));
    assert.equal(await frameClasses(), "table-frame more-right");
    assert.deepEqual(await shades(), [0, 1], "a shade on the right: more lies that way");
    assert.equal((await boxes.evaluateAll((all) => all.filter((b) => b.scrollWidth <= b.clientWidth)
      .map((b) => b.parentElement.className))).filter((c) => c !== "table-frame").length, 0,
    "a table that fits has no shade");

    // The keyboard reaches the box and scrolls it to its last column.
    await wide.focus();
    const hidden = await wide.evaluate((b) => b.scrollWidth - b.clientWidth);
    // One reading of the position both decides and is waited past: a smooth
    // scroll still under way would otherwise end between two readings.
    for (let presses = 0; ; presses += 1) {
      const before = await wide.evaluate((b) => b.scrollLeft);
      if (before >= hidden - 1) break;
      assert.ok(presses < 100, "the arrow key scrolls the table");
      await page.keyboard.press("ArrowRight");
      await page.waitForFunction(([i, before]) =>
        document.querySelectorAll("#report .table-scroll")[i].scrollLeft > before, [overflowing[0], before]);
    }
    await page.waitForFunction((i) =>
      document.querySelectorAll("#report .table-frame")[i].className === "table-frame more-left", overflowing[0]);
    assert.deepEqual(await shades(), [1, 0], "the shade moves to the left");
    const last = await wide.evaluate((b) => {
      const cells = b.querySelectorAll("th");
      const cell = cells[cells.length - 1];
      return { right: cell.getBoundingClientRect().right, edge: b.getBoundingClientRect().right };
    });
    assert.ok(last.right <= last.edge + 1, "the last column comes into view: " + JSON.stringify(last));
    await support.screenshots(page, shots, "phone-results");

    support.assertQuiet(seen, [
      ["error", "Failed to load resource: the server responded with a status of 400 (Bad Request)", "/api/statement"],
    ]);
  } finally {
    await page.close();
    await app.stop();
  }
});
