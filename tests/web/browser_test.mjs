// The browser face end to end in a real browser: Debian's chromium, driven
// headless by playwright-core, against `ddhost web` on a simulated
// transmitter served over HART-IP, whose values the terminal's `ddhost read`
// then checks. A screenshot of the page is saved for every scenario that fails.
//   node browser_test.mjs DDHOST OUTPUT_DIR
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [ddhost, outputDir] = process.argv.slice(2);
const browserPath = process.env.DD_CHROMIUM ?? '/usr/bin/chromium';
const skipped = 77;

if (!existsSync(browserPath)) {
  console.log(`skipped: no browser at ${browserPath} (tools/install-deps.sh installs chromium)`);
  process.exit(skipped);
}
mkdirSync(outputDir, { recursive: true });

const children = [];
process.on('exit', () => children.forEach((child) => child.kill('SIGTERM')));

// Starts ddhost and waits for the line that says where it listens.
function start(args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(ddhost, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = seen.match(pattern);
      if (found) {
        resolve({ child, found });
      }
    });
    child.stderr.on('data', (chunk) => { seen += chunk; });
    child.on('exit', (code) => reject(new Error(`ddhost ${args.join(' ')} ended (${code}): ${seen}`)));
  });
}

const simulator = await start(['serve', '--listen', '127.0.0.1:0'], /listening on (127\.0\.0\.1:\d+)/);
const device = `hart-ip://${simulator.found[1]}`;
const served = await start(['web', '--device', device, '--listen', '127.0.0.1:0', '--interval', '0.2'],
  / at (http:\/\/\S+)/);
const address = served.found[1];

const readOnDevice = (name) =>
  execFileSync(ddhost, ['read', name, '--device', device, '--json'], { encoding: 'utf8' });

const browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
let failures = 0;

async function scenario(name, steps) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  try {
    await page.goto(address);
    await steps(page);
    if (problems.length) {
      throw new Error(`the page's script failed: ${problems.join('; ')}`);
    }
    console.log(`ok: ${name}`);
  } catch (error) {
    failures += 1;
    const shot = join(outputDir, `${name.replaceAll(/\W+/g, '-')}.png`);
    await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
    console.log(`FAILED: ${name}: ${error.message}\n  screenshot: ${shot}`);
  } finally {
    await page.close();
  }
}

const timeout = { timeout: 15000 };

await scenario('the status page shows the tag', async (page) => {
  await page.locator('#status-rows').getByText('PH-SIM').waitFor(timeout);
  await page.locator('#device-name').getByText('PH-SIM').waitFor(timeout);
});

await scenario('the trend receives live values', async (page) => {
  await page.getByRole('button', { name: 'Trend' }).click();
  await page.locator('#trend-chart canvas').waitFor(timeout);
  const count = async () => Number((await page.locator('#trend-count').textContent()).split(' ')[0]);
  const before = await count();
  await page.waitForFunction((seen) => Number(document.querySelector('#trend-count').textContent.split(' ')[0]) >= seen + 3,
    before, timeout);
  await page.getByRole('button', { name: 'Pause' }).click();
  await page.getByRole('button', { name: 'Resume' }).waitFor(timeout);
  const download = page.waitForEvent('download', timeout);
  await page.getByRole('button', { name: 'Export CSV' }).click();
  const csv = await (await download).createReadStream();
  let text = '';
  for await (const chunk of csv) {
    text += chunk;
  }
  const lines = text.trim().split('\n');
  if (!lines[0].startsWith('"utc"') || lines.length < 4) {
    throw new Error(`the CSV export holds ${lines.length} lines: ${lines[0]}`);
  }
});

await scenario('a damping written in the page is on the device', async (page) => {
  await page.getByRole('button', { name: 'Variables' }).click();
  await page.getByLabel('Name').fill('manu_damping_measure_value');
  await page.getByRole('button', { name: 'Read' }).click();
  await page.getByLabel('New value').fill('5');
  await page.getByRole('button', { name: 'Write' }).click();
  await page.locator('#variable-message').getByText('Written').waitFor(timeout);
  const read = JSON.parse(readOnDevice('manu_damping_measure_value'));
  if (read.values.manu_damping_measure_value !== 5) {
    throw new Error(`the device holds ${JSON.stringify(read.values)}`);
  }
  await page.getByLabel('New value').fill('1000');
  await page.getByRole('button', { name: 'Write' }).click();
  await page.locator('#variable-message').getByText('manu_damping_measure_value').waitFor(timeout);
});

await scenario("the page's words follow the language chosen", async (page) => {
  const { words } = await import('../../src/web/page/words.js');
  for (const language of Object.keys(words)) {
    const missing = Object.keys(words.en).filter((key) => !(key in words[language]));
    if (missing.length) {
      throw new Error(`${language} has no words for ${missing.join(', ')}`);
    }
  }
  await page.getByLabel('Language').selectOption('fr');
  await page.getByRole('button', { name: 'Tendance' }).waitFor(timeout);
  await page.getByLabel('Langue').selectOption('kt');
  await page.getByRole('button', { name: 'Torendo' }).waitFor(timeout);
});

await browser.close();
process.exit(failures ? 1 : 0);
