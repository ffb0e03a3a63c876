// The page: the status and the trend live from the server's WebSocket, and
// variables read and written through its JSON API.
import { words } from './words.js';

const severities = ['failure', 'check_function', 'out_of_specification', 'maintenance_required', 'information'];
const trendNames = ['manu_meas_value_main', 'manu_meas_value_temperature', 'meas_analog_value'];
const trendColours = ['#1f6fb2', '#c2571a', '#2e8b57'];

let language = new URLSearchParams(location.search).get('lang') || 'en';
let lastStatus = null;
const trend = { times: [], series: trendNames.map(() => []), labels: trendNames.slice(), units: ['', '', ''],
  paused: false, chart: null };

const $ = (id) => document.getElementById(id);
const say = (key) => (words[language] || words.en)[key] || words.en[key] || key;

function applyWords() {
  document.documentElement.lang = language === 'kt' ? 'ja-Latn' : language;
  for (const element of document.querySelectorAll('[data-word]')) {
    element.textContent = say(element.dataset.word);
  }
  $('trend-pause').textContent = say(trend.paused ? 'resume' : 'pause');
  if (lastStatus) {
    showStatus(lastStatus);
  }
}

function showPage(page) {
  for (const button of document.querySelectorAll('nav button')) {
    const current = button.dataset.page === page;
    if (current) {
      button.setAttribute('aria-current', 'page');
    } else {
      button.removeAttribute('aria-current');
    }
  }
  for (const section of document.querySelectorAll('main section')) {
    section.hidden = section.id !== page;
  }
  if (page === 'trend') {
    drawTrend();
  }
}

function row(heading, value) {
  const tr = document.createElement('tr');
  const th = document.createElement('th');
  th.scope = 'row';
  th.textContent = heading;
  const td = document.createElement('td');
  td.textContent = value;
  tr.append(th, td);
  return tr;
}

// The host's own words on the screen, in the page's language; the description's texts stay as they came.
const screenWords = {
  Configuration: 'configuration', 'Configuration changed': 'changed', open: 'open',
  'closed: the access code has not been entered': 'closed', 'locked at the device': 'locked', 'not read': 'not_read',
  yes: 'yes', no: 'no',
};
const inPageLanguage = (text) => (screenWords[text] ? say(screenWords[text]) : text);

function showStatus(message) {
  lastStatus = message;
  const { status, screen } = message;
  $('device-name').textContent = `${status.tag ?? ''} · ${status.model}`;
  const body = $('status-rows').tBodies[0];
  body.replaceChildren(...screen.map(([heading, value]) => row(inPageLanguage(heading), inPageLanguage(value))));
  const bits = $('status-bits');
  bits.replaceChildren();
  for (const severity of severities) {
    for (const bit of status.status[severity] ?? []) {
      const item = document.createElement('li');
      item.className = severity;
      item.textContent = `${say(severity)}: ${bit.text}`;
      bits.append(item);
    }
  }
  if (!bits.children.length) {
    const item = document.createElement('li');
    item.textContent = say('noBits');
    bits.append(item);
  }
}

function addTrendPoint(time, status) {
  trend.times.push(time / 1000);
  trendNames.forEach((name, index) => {
    const value = status.values[name];
    trend.series[index].push(typeof value === 'number' ? value : null);
    trend.labels[index] = status.labels[name] ?? name;
    trend.units[index] = status.units[name] ?? '';
  });
  // Keep an hour at most: the longest window.
  const oldest = time / 1000 - 3600;
  while (trend.times.length && trend.times[0] < oldest) {
    trend.times.shift();
    trend.series.forEach((series) => series.shift());
  }
  $('trend-count').textContent = `${trend.times.length} ${say('points')}`;
  if (!trend.paused && !$('trend').hidden) {
    drawTrend();
  }
}

function drawTrend() {
  const seconds = Number($('trend-window').value);
  const end = trend.times.length ? trend.times[trend.times.length - 1] : Date.now() / 1000;
  const data = [trend.times, ...trend.series];
  const scales = { x: { time: true, min: end - seconds, max: end } };
  if (!trend.chart) {
    const container = $('trend-chart');
    trend.chart = new uPlot({
      width: Math.max(container.clientWidth, 320), height: 360, scales,
      series: [{}, ...trendNames.map((name, index) => ({
        label: trend.units[index] ? `${trend.labels[index]} (${trend.units[index]})` : trend.labels[index],
        stroke: trendColours[index], scale: index === 2 ? 'mA' : `s${index}`,
      }))],
      axes: [{}, { scale: 's0' }, { scale: 's1', side: 1, grid: { show: false } }],
    }, data, container);
    return;
  }
  trend.chart.batch(() => {
    trend.chart.setData(data, false);
    trend.chart.setScale('x', { min: end - seconds, max: end });
  });
}

function exportCsv() {
  const header = ['utc', ...trendNames.map((name, index) =>
    trend.units[index] ? `${trend.labels[index]} (${trend.units[index]})` : trend.labels[index])];
  const quote = (text) => `"${String(text).replaceAll('"', '""')}"`;
  const lines = [header.map(quote).join(',')];
  trend.times.forEach((time, index) => {
    lines.push([new Date(time * 1000).toISOString(), ...trend.series.map((series) => series[index] ?? '')].join(','));
  });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], { type: 'text/csv' }));
  link.download = 'trend.csv';
  link.click();
  URL.revokeObjectURL(link.href);
}

function connect() {
  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/api/live`);
  socket.addEventListener('open', () => { $('link').textContent = say('connected'); });
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.type === 'status') {
      $('link').textContent = say('connected');
      showStatus(message);
      addTrendPoint(message.time, message.status);
    } else if (message.type === 'error') {
      $('link').textContent = message.message;
    }
  });
  socket.addEventListener('close', () => {
    $('link').textContent = say('disconnected');
    setTimeout(connect, 2000);
  });
}

async function api(path, options) {
  const response = await fetch(path, options);
  const body = await response.json();
  if (!response.ok) {
    throw new Error(body.error ?? response.statusText);
  }
  return body;
}

async function readVariable(name) {
  const variable = await api(`/api/variables/${encodeURIComponent(name)}`);
  $('variable-label').textContent = variable.label;
  $('variable-value').textContent = variable.unit ? `${variable.text} ${variable.unit}` : variable.text;
  $('variable-shown').hidden = false;
  $('write-form').hidden = false;
  $('write-value').value = variable.text;
  return variable;
}

function setUp() {
  $('language').value = words[language] ? language : 'en';
  $('language').addEventListener('change', () => { language = $('language').value; applyWords(); });
  for (const button of document.querySelectorAll('nav button')) {
    button.addEventListener('click', () => showPage(button.dataset.page));
  }
  $('trend-window').addEventListener('change', drawTrend);
  $('trend-pause').addEventListener('click', () => {
    trend.paused = !trend.paused;
    $('trend-pause').setAttribute('aria-pressed', String(trend.paused));
    $('trend-pause').textContent = say(trend.paused ? 'resume' : 'pause');
    if (!trend.paused) {
      drawTrend();
    }
  });
  $('trend-csv').addEventListener('click', exportCsv);
  $('variable-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('variable-message').textContent = '';
    try {
      await readVariable($('variable-name').value.trim());
    } catch (error) {
      $('variable-shown').hidden = true;
      $('write-form').hidden = true;
      $('variable-message').textContent = error.message;
    }
  });
  $('write-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const name = $('variable-name').value.trim();
    try {
      const outcome = await api(`/api/variables/${encodeURIComponent(name)}`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ value: $('write-value').value }),
      });
      await readVariable(name);
      const changes = outcome.changed.map((change) => `${change.label}: ${change.before} → ${change.after}`);
      $('variable-message').textContent = [say('written'), ...outcome.warnings, ...changes].join('; ');
    } catch (error) {
      $('variable-message').textContent = error.message;
    }
  });
  applyWords();
  connect();
}

setUp();
