"use strict";

// Trelm Audit's page: four steps over the program's own /api/ routes. Every
// picture is drawn from the last state view or report descriptor the program
// sent; the page keeps nothing of its own but the token.

// ---- Markdown view ---------------------------------------------------------
// Only what the report uses. Text is always escaped before markup is added,
// so the result can be set as HTML.

function escapeHtml(text) {
  return String(text)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

function inline(text) {
  return text
    .replace(/`([^`]+)`/g, "<code>$1</code>")
    .replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>")
    .replace(/(^|[^*])\*([^*\s][^*]*)\*/g, "$1<em>$2</em>");
}

const BLANK_LINE = /^\s*$/;
const HEADING_LINE = /^(#{1,4})\s+([\s\S]*)$/;
const LIST_LINE = /^\s*(?:[-*]|\d+\.)\s+([\s\S]*)$/;
const NUMBERED_LINE = /^\s*\d+\./;
const SEPARATOR_ROW = /^\|[ :|-]*\|?$/;

function tableCells(row) {
  let inner = row.slice(1);
  if (inner.endsWith("|")) inner = inner.slice(0, -1);
  return inner.split("|").map((cell) => inline(escapeHtml(cell.trim())));
}

function markdownTable(rows) {
  if (rows.length > 1 && SEPARATOR_ROW.test(rows[1])) rows.splice(1, 1);
  const head = tableCells(rows[0]).map((cell) => "<th>" + cell + "</th>").join("");
  const body = rows.slice(1).map((row) =>
    "<tr>" + tableCells(row).map((cell) => "<td>" + cell + "</td>").join("") + "</tr>").join("");
  return "<table><thead><tr>" + head + "</tr></thead><tbody>" + body + "</tbody></table>";
}

function markdown(text) {
  const lines = String(text).split("\n");
  const pieces = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (BLANK_LINE.test(line)) {
      i += 1;
      continue;
    }
    const heading = HEADING_LINE.exec(line);
    if (heading) {
      const level = heading[1].length;
      pieces.push("<h" + level + ">" + inline(escapeHtml(heading[2])) + "</h" + level + ">");
      i += 1;
      continue;
    }
    if (line.startsWith("|")) {
      const rows = [];
      while (i < lines.length && lines[i].startsWith("|")) rows.push(lines[i++]);
      pieces.push(markdownTable(rows));
      continue;
    }
    if (LIST_LINE.test(line)) {
      const tag = NUMBERED_LINE.test(line) ? "ol" : "ul";
      const items = [];
      let item;
      while (i < lines.length && (item = LIST_LINE.exec(lines[i]))) {
        items.push("<li>" + inline(escapeHtml(item[1])) + "</li>");
        i += 1;
      }
      pieces.push("<" + tag + ">" + items.join("") + "</" + tag + ">");
      continue;
    }
    const joined = [line];
    i += 1;
    while (i < lines.length && !BLANK_LINE.test(lines[i]) && !lines[i].startsWith("#") &&
           !lines[i].startsWith("|") && !LIST_LINE.test(lines[i])) {
      joined.push(lines[i++]);
    }
    pieces.push("<p>" + inline(escapeHtml(joined.join(" "))) + "</p>");
  }
  return pieces.join("\n");
}

// ---- Token -----------------------------------------------------------------
// The program prints the address with the token in its fragment; it moves
// into session storage at once, so it leaves the address bar and the history
// and a reload of the tab still works.

const TOKEN_KEY = "trelm-token";

function takeToken() {
  const fragment = new URLSearchParams(window.location.hash.slice(1));
  if (fragment.has("t")) {
    window.sessionStorage.setItem(TOKEN_KEY, fragment.get("t"));
    window.history.replaceState(null, "", window.location.pathname);
  }
  return window.sessionStorage.getItem(TOKEN_KEY) || "";
}

const token = takeToken();
let state = null;

// ---- Requests --------------------------------------------------------------

// What a refusal without an error text of its own means, in words: these
// come from the HTTP library (a body, an address or headers over its limits),
// the gate (another server's name) or a route that is not there.
const STATUS_WORDS = {
  400: "Trelm couldn't read what the page sent",
  403: "Trelm refused the request (open Trelm's page from the address Trelm printed)",
  404: "Trelm has no such page or file",
  413: "what the page sent is larger than 32 MiB, so Trelm didn't take it",
  414: "the address the page asked for is too long for Trelm",
  431: "the request's headers are too large for Trelm",
  500: "Trelm ran into a problem of its own",
};

function statusWords(status) {
  return STATUS_WORDS[status] || "Trelm refused the request (status " + status + ")";
}

async function failure(response) {
  let message = statusWords(response.status);
  try {
    const body = JSON.parse(await response.text());
    if (body && typeof body === "object" && typeof body.error === "string") message = body.error;
  } catch (ignored) {
    // Not JSON: the words for the status stand for the error.
  }
  const error = new Error(message);
  error.status = response.status;
  return error;
}

async function request(method, path, body, isJson) {
  const options = { method: method, headers: { "X-Trelm-Token": token } };
  if (body !== undefined) {
    if (isJson) {
      options.headers["Content-Type"] = "application/json";
      options.body = JSON.stringify(body);
    } else {
      options.body = body;
    }
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (ignored) {
    // No answer at all: the program was stopped or the connection broke.
    throw new Error("Trelm didn't answer (is it still running?)");
  }
  if (response.status < 200 || response.status > 299) throw await failure(response);
  return response;
}

async function getJson(path) {
  return (await request("GET", path)).json();
}

async function postJson(path, body) {
  return (await request("POST", path, body, true)).json();
}

// ---- Drawing ---------------------------------------------------------------

const STEPS = ["start", "review", "costs", "results"];
const PATH_WORDS = { build: "you could build it", keep: "keep it", consolidate: "one of several" };
const DECISIONS = [["include", "Include"], ["exclude", "Skip"], ["personal", "Personal"]];

function byId(id) {
  return document.getElementById(id);
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// A step reached by an action takes the focus to its heading, so keyboard and
// screen-reader users start the new step at its top, not at the page's.
function showStep(step, focusHeading) {
  const current = STEPS.indexOf(step);
  STEPS.forEach((name) => { byId(name).hidden = name !== step; });
  document.querySelectorAll("#steps li").forEach((item) => {
    const index = STEPS.indexOf(item.dataset.step);
    item.classList.toggle("on", index === current);
    item.classList.toggle("done", index < current);
  });
  window.scrollTo(0, 0);
  if (focusHeading) byId(step).querySelector("[tabindex='-1']").focus();
}

function showError(message) {
  const line = byId("error");
  line.textContent = "Something went wrong: " + message;
  line.hidden = false;
}

function clearError() {
  const line = byId("error");
  line.textContent = "";
  line.hidden = true;
}

// Without a usage-data endpoint in this run there is nothing to ask and
// nothing to switch: the footer says so and offers no link.
function drawUsageSetting() {
  const answered = state.telemetry !== null && state.telemetry !== undefined;
  byId("consent").hidden = answered || state.telemetry_off === true;
  const setting = byId("usage-setting");
  setting.textContent = "";
  if (state.telemetry_off === true) {
    setting.append(" Anonymous usage data: off in this build.");
    return;
  }
  if (!answered) return;
  const on = state.telemetry === true;
  setting.append(on ? " Anonymous usage data: on. " : " Anonymous usage data: off. ");
  const toggle = element("a", "", on ? "Turn it off" : "Turn it on");
  toggle.href = "#";
  toggle.id = "usage-toggle";
  toggle.addEventListener("click", (event) => {
    event.preventDefault();
    toggleUsage();
  });
  setting.append(toggle);
}

function toolLine(tool) {
  let line = tool.category ? tool.category + ". " : "";
  line += tool.added ? "Added by you." : tool.evidence;
  return line;
}

function drawTool(tool) {
  const item = element("li", "tool");
  if (tool.decision) item.classList.add(tool.decision);
  if (tool.website_only) item.classList.add("website-only");

  const heading = element("h2", "name", tool.vendor);
  const words = PATH_WORDS[tool.path];
  if (words) {
    heading.append(" ");
    heading.append(element("span", "path", words));
  }
  item.append(heading);

  const buttons = element("div", "decide");
  DECISIONS.forEach(([decision, label]) => {
    const button = element("button", "", label);
    button.type = "button";
    button.dataset.vendor = tool.vendor;
    button.dataset.decision = decision;
    button.setAttribute("aria-pressed", tool.decision === decision ? "true" : "false");
    button.addEventListener("click", () => busy(button, async () => {
      state = await postJson("/api/decide", { vendor: tool.vendor, decision: decision });
      drawTools();
      focusDecision(tool.vendor, decision);
    }));
    buttons.append(button);
  });
  item.append(buttons);

  item.append(element("p", "line", toolLine(tool)));
  return item;
}

// The redrawn list holds new buttons; the focus goes back to the one that
// stands where the pressed one stood.
function focusDecision(vendor, decision) {
  const button = Array.from(byId("tools").querySelectorAll("button"))
    .find((b) => b.dataset.vendor === vendor && b.dataset.decision === decision);
  if (button) button.focus();
}

// The browser histories that could not be read, named in one line, so the
// person knows that tools used there may be missing from the list.
function drawUnreadHistory() {
  const line = byId("unread-history");
  const unread = state.unread_history || [];
  line.hidden = unread.length === 0;
  line.textContent = unread.length === 0 ? "" :
    "Trelm couldn't read some browser history, so tools used there may be missing. " +
    unread.map((source) => source.browser + (source.profile ? ", profile " + source.profile : "") + ": " +
      source.reason + ".").join(" ");
}

// A scan that found no history file at all says so under the lead, or the
// person would read "didn't find any known business tools" as a verdict on
// their history. Trelm looks only where Windows browsers keep it.
function drawNoHistory() {
  const line = byId("no-history");
  line.hidden = state.no_history !== true;
  line.textContent = line.hidden ? "" : "Trelm found no browser history on this computer." +
    (state.os === "windows" ? "" : " It looks where Windows browsers keep it, and this computer doesn't run Windows.");
}

function drawTools() {
  const tools = state.tools;
  drawUnreadHistory();
  drawNoHistory();
  byId("tools").replaceChildren(...tools.map(drawTool));

  const found = tools.filter((tool) => !tool.added).length;
  byId("review-lead").textContent = found > 0
    ? "Trelm found " + found + " tool" + (found === 1 ? "" : "s") + " on this computer. Include the ones " +
      "you use for work, skip the rest. Anything you mark personal is never asked about again."
    : "Trelm didn't find any known business tools here. Add the tools you use or pay for below.";

  const included = tools.filter((tool) => tool.decision === "include").length;
  const decided = tools.filter((tool) => tool.decision).length;
  byId("tool-count").textContent =
    included + " included, " + decided + " of " + tools.length + " decided";

  byId("catalog").replaceChildren(...state.catalog.map((name) => {
    const option = document.createElement("option");
    option.value = name;
    return option;
  }));
}

// What was read from a statement: its rows and charges, how many rows were
// skipped and why, or why not one charge could be read.
function chargesLabel(statement) {
  const text = statement.name + ": " + statement.rows + " rows, ";
  if (statement.charges === 0 && statement.why) {
    const label = element("span", "", text + "no charges read: ");
    label.append(element("span", "why", statement.why));
    return label;
  }
  const skipped = statement.rows - statement.charges;
  if (!statement.why) {
    return element("span", "", text + statement.charges + " charges" + (skipped > 0 ? ", " + skipped + " skipped" : ""));
  }
  const label = element("span", "", text + statement.charges + " charges. ");
  label.append(element("span", "why", statement.why));
  return label;
}

// A statement in several currencies is said to be one before the audit is
// asked for, which would refuse it.
function statementLabel(statement) {
  const label = chargesLabel(statement);
  const currencies = statement.currencies || [];
  if (currencies.length > 1) {
    // After a reason, which ends its own sentence, only a space.
    label.append(label.textContent.endsWith(".") ? " " : ". ", element("span", "why",
      "Its amounts are in " + currencies.join(", ") + ": the audit needs one currency, so convert them first."));
  }
  return label;
}

// Why the audit refused the statements as they are, shown beside them.
function showCostsRefusal(message) {
  const line = byId("costs-refusal");
  line.textContent = message;
  line.hidden = message === "";
}

function drawStatements() {
  showCostsRefusal("");
  byId("statements").replaceChildren(...state.statements.map((statement) => {
    const item = element("li", "statement");
    item.append(statementLabel(statement));
    const remove = element("button", "", "Remove");
    remove.type = "button";
    remove.addEventListener("click", () => busy(remove, async () => {
      state = await postJson("/api/statement/remove", { name: statement.name });
      drawStatements();
    }));
    item.append(remove);
    return item;
  }));
}

// ---- Wide tables -----------------------------------------------------------
// On a narrow screen a report table scrolls inside a box of its own, so the
// page keeps its width. The box is a named region that takes the focus, so
// the keyboard can scroll it too, and a shade on an edge shows that more of
// the table lies that way.

const tableShades = new ResizeObserver((entries) => entries.forEach((entry) => shadeTable(entry.target)));

function shadeTable(scroller) {
  const hidden = scroller.scrollWidth - scroller.clientWidth;
  const frame = scroller.parentElement;
  frame.classList.toggle("more-left", hidden > 1 && scroller.scrollLeft > 1);
  frame.classList.toggle("more-right", hidden > 1 && scroller.scrollLeft < hidden - 1);
}

// The region's name: the heading the table stands under.
function tableName(table) {
  for (let before = table.previousElementSibling; before; before = before.previousElementSibling) {
    if (/^H[1-6]$/.test(before.tagName)) return "Table: " + before.textContent;
  }
  return "Table";
}

function frameTables(area) {
  tableShades.disconnect();
  area.querySelectorAll("table").forEach((table) => {
    const frame = element("div", "table-frame");
    const scroller = element("div", "table-scroll");
    scroller.tabIndex = 0;
    scroller.setAttribute("role", "region");
    scroller.setAttribute("aria-label", tableName(table));
    table.replaceWith(frame);
    scroller.append(table);
    frame.append(scroller);
    scroller.addEventListener("scroll", () => shadeTable(scroller), { passive: true });
    tableShades.observe(scroller);
  });
}

function drawResults(report) {
  byId("report").innerHTML = markdown(report.markdown);
  frameTables(byId("report"));
  byId("where").textContent = "Saved on this computer in " + report.folder;
  byId("files").replaceChildren(...report.files.map((file) => {
    const item = element("li");
    const link = element("a", "file", file.label);
    link.href = "#";
    link.addEventListener("click", (event) => {
      event.preventDefault();
      download(file.name).catch((error) => showError(error.message));
    });
    item.append(link);
    return item;
  }));
}

// ---- Actions ---------------------------------------------------------------

// Usage events wait in the program; the page posts them to the endpoint the
// program names, so the program itself never opens a connection outward.
async function relay() {
  try {
    const outbox = await getJson("/api/telemetry/outbox");
    if (!outbox.url) return;
    outbox.events.forEach((event) => {
      fetch(outbox.url, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(event),
        keepalive: true,
      }).catch(() => {});
    });
  } catch (ignored) {
    // Usage data is best effort and never bothers the person.
  }
}

function canHoldFocus(target) {
  return Boolean(target) && target !== document.body && target.isConnected && !target.disabled &&
    target.getClientRects().length > 0;
}

// Disabling the pressed button, hiding its panel or drawing its list anew
// takes the focus from it. Unless the work put the focus somewhere, it comes
// back to the button, or, when the button is gone or hidden, to the heading
// of its step, so the keyboard goes on from where the person was.
function keepFocus(button, step) {
  if (canHoldFocus(document.activeElement)) return;
  if (canHoldFocus(button)) button.focus();
  else if (step && !step.hidden) step.querySelector("[tabindex='-1']").focus();
}

async function busy(button, work) {
  clearError();
  const hadFocus = document.activeElement === button;
  const step = button.closest("section");
  button.disabled = true;
  try {
    await work();
  } catch (error) {
    showError(error.message);
  } finally {
    button.disabled = false;
    if (hadFocus) keepFocus(button, step);
    relay();
  }
}

async function answerUsage(consent) {
  state = await postJson("/api/telemetry", { consent: consent });
  drawUsageSetting();
}

async function toggleUsage() {
  try {
    const hadFocus = document.activeElement === byId("usage-toggle");
    await answerUsage(!state.telemetry);
    if (hadFocus) byId("usage-toggle").focus();
    relay();
  } catch (error) {
    showError(error.message);
  }
}

async function scan() {
  state = await postJson("/api/scan", {
    browsers: byId("scan-browsers").checked,
    apps: byId("scan-apps").checked,
  });
  drawTools();
  showStep("review", true);
}

async function includeUsed() {
  try {
    const waiting = state.tools.filter((tool) => tool.used && !tool.decision).map((tool) => tool.vendor);
    for (const vendor of waiting) {
      state = await postJson("/api/decide", { vendor: vendor, decision: "include" });
    }
  } finally {
    drawTools();
  }
}

async function addTool() {
  const field = byId("add-name");
  state = await postJson("/api/add", { name: field.value });
  field.value = "";
  drawTools();
}

function toCosts() {
  if (!state.tools.some((tool) => tool.decision === "include")) {
    showError("include at least one tool first");
    return;
  }
  drawStatements();
  showStep("costs", true);
}

// The program takes a request body of at most 32 MiB.
const BODY_LIMIT = 32 * 1024 * 1024;

function tooLarge(file) {
  return new Error(file.name + " is larger than 32 MiB and was not added");
}

async function uploadStatements() {
  const field = byId("statement-files");
  clearError();
  for (const file of Array.from(field.files)) {
    try {
      // A file over the limit is never sent; the text read from a file just
      // under it can still grow past it, and the program's refusal says the same.
      if (file.size > BODY_LIMIT) throw tooLarge(file);
      const text = await file.text();
      const response = await request("POST", "/api/statement?name=" + encodeURIComponent(file.name), text, false)
        .catch((error) => { throw error.status === 413 ? tooLarge(file) : error; });
      state = await response.json();
    } catch (error) {
      showError(error.message);
    }
  }
  field.value = "";
  drawStatements();
}

async function makeReport() {
  showCostsRefusal("");
  let report;
  try {
    report = await postJson("/api/report", {});
  } catch (error) {
    // A refusal (statements in more than one currency) is the person's to
    // mend on this step; anything else goes where every error goes.
    if (error.status !== 400) throw error;
    showCostsRefusal(error.message);
    return;
  }
  drawResults(report);
  showStep("results", true);
}

async function download(name) {
  const response = await request("GET", "/api/file?name=" + encodeURIComponent(name));
  const address = URL.createObjectURL(await response.blob());
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
}

async function forget() {
  state = await postJson("/api/forget", {});
  // The kept files it named are gone with the rest.
  if (byId("notice")) byId("notice").remove();
  drawUsageSetting();
  showStep("start", true);
}

function attachActions() {
  const onClick = (id, handler) => byId(id).addEventListener("click", handler);
  const asBusy = (id, work) => onClick(id, () => busy(byId(id), work));

  asBusy("consent-yes", () => answerUsage(true));
  asBusy("consent-no", () => answerUsage(false));
  byId("scan-form").addEventListener("submit", () => busy(byId("scan"), scan));
  onClick("skip-scan", (event) => {
    event.preventDefault();
    drawTools();
    showStep("review", true);
  });
  asBusy("include-used", includeUsed);
  byId("add-form").addEventListener("submit", () => busy(byId("add"), addTool));
  onClick("to-costs", toCosts);
  byId("statement-files").addEventListener("change", uploadStatements);
  onClick("back", () => {
    drawTools();
    showStep("review", true);
  });
  asBusy("make-report", makeReport);
  onClick("change", () => {
    drawStatements();
    showStep("costs", true);
  });
  onClick("forget", () => {
    const button = byId("forget");
    if (!window.confirm("Delete everything Trelm saved on this computer: your choices, statements and reports?")) return;
    busy(button, forget);
  });
}

// A stored file Trelm couldn't read and kept aside is told of once, when the
// page opens; it stays above the steps until forget.
function showNotices() {
  const notices = state.notices || [];
  if (notices.length === 0) return;
  const line = element("p", "error", notices.join(" "));
  line.id = "notice";
  line.setAttribute("role", "status");
  byId("error").after(line);
}

async function openPage() {
  // The forms never go anywhere: the actions below do their work, and the
  // page's policy forbids form targets anyway.
  document.querySelectorAll("form").forEach((form) =>
    form.addEventListener("submit", (event) => event.preventDefault()));
  try {
    state = await getJson("/api/state");
  } catch (error) {
    // No token, or an earlier start's: only the page Trelm opens works, and
    // a start of Trelm while it runs opens that page again. The start step's
    // controls stay hidden, since none of them would do anything.
    showError(error.status === 403 ? "this page has to be opened by Trelm, and starting Trelm again opens it"
      : error.message);
    return;
  }
  byId("scan-form").hidden = false;
  byId("skip-line").hidden = false;
  drawUsageSetting();
  showNotices();
  relay();
  attachActions();
  if (state.report) {
    drawResults(state.report);
    showStep("results");
  } else if (state.scanned) {
    drawTools();
    showStep("review");
  } else {
    showStep("start");
  }
}

openPage();
