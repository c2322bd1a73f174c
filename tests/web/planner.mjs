// Drives the planner's page in a real browser, as an observer would: clicks a
// place on the map, finds an event in the list, opens it and sees its path.
//   node planner.mjs URL OUT_DIR LON LAT ASTEROID_TEXT
// Prints one JSON line of what it saw; screenshots OUT_DIR/planner-1000.png and
// planner-1400.png. Exit 0 when every step was seen, 1 otherwise.
import puppeteer from "puppeteer-core";
import { execSync } from "node:child_process";

const [url, out, lonText, latText, wanted] = process.argv.slice(2);
const lon = Number(lonText), lat = Number(latText);
const executablePath = process.env.CHROMIUM ||
    execSync("command -v chromium || command -v chromium-browser", { shell: "/bin/sh" }).toString().trim();
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync"];
// Chromium will not start as root inside its sandbox; users are not root.
if (process.getuid?.() === 0) args.push("--no-sandbox");

const seen = {};
const browser = await puppeteer.launch({ executablePath, headless: true, args });
const fail = async (why) => {
  seen.error = why;
  console.log(JSON.stringify(seen));
  await browser.close();
  process.exit(1);
};
const timer = setTimeout(() => fail("timed out"), 60000);
try {
  const page = await browser.newPage();
  page.on("pageerror", e => { seen.page_errors = (seen.page_errors || []).concat(String(e)); });
  await page.setViewport({ width: 1400, height: 900 });
  const t0 = Date.now();
  await page.goto(url, { waitUntil: "load" });
  // The coastlines are on the map: the first draw.
  await page.waitForFunction(() => document.querySelectorAll(".leaflet-overlay-pane path").length > 0);
  seen.first_draw_ms = Date.now() - t0;
  const point = await page.evaluate((la, lo) => {
    const p = map.latLngToContainerPoint([la, lo]);
    const r = document.getElementById("map").getBoundingClientRect();
    return { x: r.left + p.x, y: r.top + p.y };
  }, lat, lon);
  await page.mouse.click(point.x, point.y);
  await page.waitForFunction(() => document.querySelectorAll("#rows tr").length > 0, { timeout: 20000 });
  seen.rows = await page.$$eval("#rows tr", trs => trs.length);
  seen.place = await page.evaluate(() => [document.getElementById("lon").value, document.getElementById("lat").value]);
  const row = await page.evaluateHandle(text => [...document.querySelectorAll("#rows tr")]
      .find(tr => tr.textContent.includes(text)) || null, wanted);
  if (!(await row.evaluate(r => r !== null))) await fail("no row with " + wanted);
  const before = await page.$$eval(".leaflet-overlay-pane path", ps => ps.length);
  await row.asElement().click();
  await page.waitForFunction(() => document.getElementById("event").style.display === "block" &&
      document.getElementById("pathtable").textContent.length > 10, { timeout: 20000 });
  seen.path_lines = (await page.$$eval(".leaflet-overlay-pane path", ps => ps.length)) - before;
  seen.heading = await page.$eval("#event h2", h => h.textContent);
  seen.placeholder = await page.$$eval("#event .placeholder", s => s.length > 0);
  seen.chart = await page.$$eval("#event img", imgs => imgs.length > 0 && imgs[0].complete && imgs[0].naturalWidth);
  seen.downloads = await page.$$eval("#event .downloads a", as => as.map(a => a.textContent));
  await page.screenshot({ path: out + "/planner-1400.png" });
  await page.setViewport({ width: 1000, height: 900 });
  await new Promise(r => setTimeout(r, 300));
  await page.screenshot({ path: out + "/planner-1000.png", fullPage: true });
  seen.scroll_width_1000 = await page.evaluate(() => document.documentElement.scrollWidth);
} catch (e) {
  await fail(String(e));
}
clearTimeout(timer);
console.log(JSON.stringify(seen));
await browser.close();
