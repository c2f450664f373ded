"use strict";
// The page's Markdown view, run in the browser on the page the program serves.

const assert = require("node:assert/strict");
const { test, before, after } = require("node:test");
const support = require("./support");

const { binary } = support.programArgs();
let running;
let page;
let seen;

before(async () => {
  running = await support.startWithBrowser(binary, "trelm-markdown-");
  page = await running.browser.context.newPage();
  seen = await support.watch(page);
  await page.goto(await running.program.address);
  await support.offPageDrawn(page);
});

after(async () => {
  await running.stop();
});

test("markdown gives the HTML of each construct the report uses", async () => {
  const cases = [
    {
      name: "HTML and quotes are escaped",
      text: "<b>x</b> & 'y' \"z\"",
      html: "<p>&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39; &quot;z&quot;</p>",
    },
    {
      name: "headings of one to four marks; five are a paragraph",
      text: "# One\n## Two\n### Three\n#### Four\n##### Five",
      html: "<h1>One</h1>\n<h2>Two</h2>\n<h3>Three</h3>\n<h4>Four</h4>\n<p>##### Five</p>",
    },
    { name: "a heading needs a blank after its marks", text: "##Tight", html: "<p>##Tight</p>" },
    {
      name: "heading text is escaped and marked up",
      text: "## The **plan** <now>",
      html: "<h2>The <strong>plan</strong> &lt;now&gt;</h2>",
    },
    {
      name: "a table's separator row is dropped",
      text: "| Tool | Cost |\n|---|:--:|\n| Slack | $8 |\n| **Zoom** | <i> |",
      html: "<table><thead><tr><th>Tool</th><th>Cost</th></tr></thead><tbody>" +
        "<tr><td>Slack</td><td>$8</td></tr><tr><td><strong>Zoom</strong></td><td>&lt;i&gt;</td></tr>" +
        "</tbody></table>",
    },
    {
      name: "a table without a separator keeps its second row",
      text: "| a | b |\n| c | d |",
      html: "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>c</td><td>d</td></tr></tbody></table>",
    },
    {
      name: "a row that only starts with a bar is still a row",
      text: "| a | b\n|-|-\n| c",
      html: "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>c</td></tr></tbody></table>",
    },
    {
      name: "a bullet list takes any markers after its first",
      text: "- one\n* two\n3. three",
      html: "<ul><li>one</li><li>two</li><li>three</li></ul>",
    },
    {
      name: "a numbered list",
      text: "1. first\n  - second",
      html: "<ol><li>first</li><li>second</li></ol>",
    },
    {
      name: "paragraph lines join with a blank and a list line ends them",
      text: "First line\nsecond line\n- item",
      html: "<p>First line second line</p>\n<ul><li>item</li></ul>",
    },
    {
      name: "a list marker without a blank after it goes on with the paragraph",
      text: "one\n-two\n**three**\n4.five",
      html: "<p>one -two <strong>three</strong> 4.five</p>",
    },
    {
      name: "a heading or table line ends a paragraph",
      text: "text\n## Next\nmore\n| x |",
      html: "<p>text</p>\n<h2>Next</h2>\n<p>more</p>\n<table><thead><tr><th>x</th></tr></thead><tbody></tbody></table>",
    },
    {
      name: "blank and white-space lines separate paragraphs",
      text: "a\n\n  \t\nb\n",
      html: "<p>a</p>\n<p>b</p>",
    },
    {
      name: "bold, emphasis and code",
      text: "**bold** and *em* and `co de` and a * b * c",
      html: "<p><strong>bold</strong> and <em>em</em> and <code>co de</code> and a * b * c</p>",
    },
    { name: "emphasis at the start of the text", text: "*start* end", html: "<p><em>start</em> end</p>" },
    { name: "a star and a blank start a list item, not emphasis", text: "* not a list*", html: "<ul><li>not a list*</li></ul>" },
    {
      name: "links, quotes and code fences stay text",
      text: "[a](b)\n> quote\n```",
      html: "<p>[a](b) &gt; quote ```</p>",
    },
  ];
  for (const c of cases) {
    const html = await page.evaluate((text) => markdown(text), c.text);
    assert.equal(html, c.html, c.name);
  }
});

test("escapeHtml replaces the five characters and inline works on escaped text", async () => {
  const cases = [
    { fn: "escapeHtml", text: "&<>\"'x", out: "&amp;&lt;&gt;&quot;&#39;x" },
    { fn: "inline", text: "`a` **b** *c*", out: "<code>a</code> <strong>b</strong> <em>c</em>" },
    { fn: "inline", text: "x*y*", out: "x<em>y</em>" },
    { fn: "inline", text: "***", out: "***" },
  ];
  for (const c of cases) {
    const out = await page.evaluate(({ fn, text }) => window[fn](text), c);
    assert.equal(out, c.out, c.fn + " " + c.text);
  }
});

test("rendered into the report area, markup in the text never becomes elements", async () => {
  const counts = await page.evaluate(() => {
    const area = document.getElementById("report");
    area.innerHTML = markdown("# Report\n<script>window.hit = 1</script>\n| <img src=x> | b |\n- <em>x</em>");
    return {
      scripts: area.querySelectorAll("script").length,
      images: area.querySelectorAll("img").length,
      emphasis: area.querySelectorAll("em").length,
      headings: area.querySelectorAll("h1").length,
      text: area.querySelector("p").textContent,
    };
  });
  assert.deepEqual(counts, {
    scripts: 0,
    images: 0,
    emphasis: 0,
    headings: 1,
    text: "<script>window.hit = 1</script>",
  });
});

test("the page logs nothing and breaks no policy", async () => {
  support.assertQuiet(seen);
});
