// Opens a page of KESTREL in headless Chromium at the widths of a phone, a
// tablet and a desktop and checks that it reads at each: no horizontal
// scroll bar of the page, no cell of a table cut off (a table may scroll
// only inside a region that says it scrolls), no text under 12 px as drawn
// (an SVG chart's text scaled with its chart), no accessibility violation
// (axe-core), and the page's charts laid out alike. It takes a screenshot
// of the whole page at each width.
//
//   node widths_check.mjs PAGE.HTM SCREENSHOT_PREFIX
//
// SCREENSHOT_PREFIX-400.png and so on are written.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const [pagePath, shotPrefix] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const WIDTHS = [400, 800, 1280];
const SMALLEST_TEXT_PX = 12;

let failures = 0;
function check(ok, what, got) {
  if (!ok) {
    failures++;
    console.log(`FAIL ${what}: ${JSON.stringify(got)}`);
  } else {
    console.log(`ok   ${what}`);
  }
}

const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
try {
  for (const width of WIDTHS) {
    const page = await browser.newPage();
    await page.setViewport({ width, height: 900 });
    await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
    const found = await page.evaluate((smallest) => {
      const doc = document.documentElement;
      // A region that scrolls and says so: its own overflow, a name that
      // tells it scrolls, and a tab stop so that keys can scroll it.
      const saysItScrolls = (el) => {
        const style = getComputedStyle(el);
        return ['auto', 'scroll'].includes(style.overflowX) && el.getAttribute('tabindex') === '0' &&
          /scroll/i.test(el.getAttribute('aria-label') || '');
      };
      const scroller = (el) => {
        for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
          if (saysItScrolls(p)) return p;
        }
        return null;
      };
      const cut = [];
      for (const cell of document.querySelectorAll('th, td')) {
        const box = cell.getBoundingClientRect();
        const region = scroller(cell);
        const right = region ? region.getBoundingClientRect().left + region.scrollWidth : doc.clientWidth;
        if (box.right > right + 0.5 || box.left < -0.5) cut.push(cell.textContent.trim().slice(0, 20));
      }
      const small = [];
      for (const el of document.querySelectorAll('body *')) {
        const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        if (!own) continue;
        const size = parseFloat(getComputedStyle(el).fontSize);
        const svg = el.closest('svg');
        const scale = svg && el.getScreenCTM ? el.getScreenCTM().a : 1;
        const drawn = size * scale;
        if (el.getClientRects().length && drawn < smallest - 0.01) {
          small.push(`${el.tagName} "${el.textContent.trim().slice(0, 12)}" ${drawn.toFixed(1)}px`);
        }
      }
      // Each chart as drawn: its width against the page's content, and
      // whether its table of numbers stands beside it or below it.
      const charts = [...document.querySelectorAll('svg[role="img"]')].map((svg) => {
        const box = svg.getBoundingClientRect();
        const figure = svg.closest('figure, section') || svg.parentElement;
        const table = figure.querySelector('table');
        const tbox = table && table.getBoundingClientRect();
        return {
          share: Math.round((box.width / doc.clientWidth) * 20) / 20,
          table: !tbox ? 'none' : tbox.top >= box.bottom - 1 ? 'below' : 'beside',
        };
      });
      return {
        pageScroll: doc.scrollWidth > doc.clientWidth,
        scrollWidth: doc.scrollWidth,
        cut,
        small: small.slice(0, 10),
        charts,
        height: doc.scrollHeight,
      };
    }, SMALLEST_TEXT_PX);
    check(!found.pageScroll, `${width} px: no horizontal scroll bar of the page`, found.scrollWidth);
    check(found.cut.length === 0, `${width} px: no cell cut off`, found.cut);
    check(found.small.length === 0, `${width} px: no text under ${SMALLEST_TEXT_PX} px`, found.small);
    if (found.charts.length > 1) {
      const first = JSON.stringify(found.charts[0]);
      check(found.charts.every((c) => JSON.stringify(c) === first), `${width} px: the charts laid out alike`,
            found.charts);
    }
    await page.addScriptTag({ path: require.resolve('axe-core') });
    const axe = await page.evaluate(async () => {
      const r = await window.axe.run(document);
      return r.violations.map((v) => `${v.id}: ${v.nodes.length}`);
    });
    check(axe.length === 0, `${width} px: no accessibility violation (axe-core)`, axe);
    await page.screenshot({ path: `${shotPrefix}-${width}.png`, fullPage: true });
    console.log(`note ${width} px: the page is ${found.height} px tall`);
    await page.close();
  }
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
