// Opens a /HTML page of KESTREL in headless Chromium from file:// and checks
// what a visitor gets: the table's headings, rows and cells in order, the
// computed colours of the cells, no accessibility violation (axe-core); it
// also takes a screenshot of the page.
//
//   node page_check.mjs PAGE.HTM EXPECTED.json SCREENSHOT.png
//
// EXPECTED.json: {"headings": [...], "rows": [[cell, ...], ...],
//                 "colours": [css colour of each column, ...]}
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const [page_path, expected_path, screenshot_path] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expected_path, 'utf8'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

let failures = 0;
function check(ok, what, got) {
  if (!ok) {
    failures++;
    console.log(`FAIL ${what}: ${JSON.stringify(got)}`);
  }
}

// The sandbox needs user namespaces that root in a container may lack.
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 640, height: 280 });
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(pathToFileURL(page_path).href, { waitUntil: 'load' });

  const table = await page.evaluate(() => {
    const t = document.querySelector('table');
    return {
      caption: t.caption && t.caption.textContent,
      headings: [...t.tHead.rows[0].cells].map((c) => [c.tagName, c.getAttribute('scope'), c.textContent]),
      rows: [...t.tBodies[0].rows].map((r) =>
        [...r.cells].map((c) => ({
          text: c.textContent,
          colour: getComputedStyle(c).color,
          background: getComputedStyle(c).backgroundColor,
          datetime: c.querySelector('time') && c.querySelector('time').getAttribute('datetime'),
        })),
      ),
      title: document.title,
      scripts: document.scripts.length,
    };
  });
  check(table.caption === expected.caption, 'caption', table.caption);
  check(table.title === expected.title, 'title', table.title);
  check(table.scripts === 0, 'no script', table.scripts);
  check(JSON.stringify(table.headings.map((h) => h[2])) === JSON.stringify(expected.headings),
        'headings', table.headings);
  check(table.headings.every((h) => h[0] === 'TH' && h[1] === 'col'), 'th scope=col', table.headings);
  check(table.rows.length === expected.rows.length, 'row count', table.rows.length);
  table.rows.forEach((row, i) => {
    const want = expected.rows[i] || [];
    check(JSON.stringify(row.map((c) => c.text)) === JSON.stringify(want), `row ${i + 1}`, row.map((c) => c.text));
    row.forEach((c, j) => {
      check(c.colour === expected.colours[j], `row ${i + 1} column ${j + 1} colour`, c.colour);
      check(c.background === expected.background, `row ${i + 1} column ${j + 1} background`, c.background);
    });
    if (expected.datetimes && expected.datetimes[i])
      check(JSON.stringify(row.map((c) => c.datetime).slice(0, 2)) === JSON.stringify(expected.datetimes[i]),
            `row ${i + 1} datetime`, row.map((c) => c.datetime));
  });
  check(requests.every((u) => u.startsWith('file:')), 'only the page itself is loaded', requests);

  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  const axe = await page.evaluate(async () => {
    const r = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    });
    return { violations: r.violations.map((v) => ({ id: v.id, nodes: v.nodes.length, help: v.help })),
             passes: r.passes.length };
  });
  check(axe.violations.length === 0, 'axe-core violations', axe.violations);
  check(axe.passes > 10, 'axe-core ran its checks', axe.passes);

  if (screenshot_path) await page.screenshot({ path: screenshot_path, fullPage: true });
} finally {
  await browser.close();
}
console.log(failures ? `${failures} checks failed` : 'page checks passed');
process.exit(failures ? 1 : 0);
