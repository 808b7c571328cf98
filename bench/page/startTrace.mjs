// Where the page's start goes: a Chrome trace of one start, and the page thread's time from navigation to
// the painted layout split into kinds of work (the time of each trace event less that of the events
// inside it, so nothing is counted twice), with the idle time between tasks.

export const traceCategories = ["devtools.timeline", "toplevel", "blink.user_timing", "v8.execute", "fonts"];

// The kind of work of a trace event on the page thread, by its name.
function kindOf(name) {
  if (/Font/.test(name)) return "font look-ups";
  if (name === "v8.evaluateModule") return "module evaluation";
  if (/GC|Scavenge|MarkCompact/.test(name)) return "garbage collection";
  if (/^(FunctionCall|RunMicrotasks|EventDispatch|FireAnimationFrame|TimerFire|v8\.callFunction|V8\.)/.test(name)) return "scripts";
  if (/UpdateLayoutTree|recalcStyle|Style\.UpdateTime|updateActiveStyle|ParseAuthorStyleSheet/.test(name)) return "style";
  if (/Layout|Shape/.test(name)) return "layout";
  if (/Paint|Layerize|CullRect|Compositing|Commit\.UpdateTime|pushPaintArtifact/.test(name)) return "paint";
  if (/Navigation|DocumentLoader|ParseHTML|HTMLDocumentParser|WindowProxy/.test(name)) return "document";
  // Outside the events above: mostly the browser's message that commits the navigation.
  if (name === "Receive mojo message") return "messages";
  return "other";
}

const kinds = ["document", "messages", "module evaluation", "scripts", "style", "layout", "font look-ups", "paint", "garbage collection", "other"];

// trace: the parsed trace file; pageOrigin: the page's address up to its port.
export function splitPageThread(trace, pageOrigin) {
  const events = trace.traceEvents ?? trace;
  const mark = (name) => events.find((e) => e.name === name && e.ph !== "X");
  const run = mark("vg-script-run");
  const painted = mark("vg-layout-painted");
  if (!run || !painted) throw new Error("the trace holds no start-up marks");
  const onThread = (e) => e.pid === run.pid && e.tid === run.tid;
  const navigation = events
    .filter((e) => e.name === "navigationStart" && e.args?.data?.documentLoaderURL?.startsWith(pageOrigin))
    .reduce((latest, e) => (latest && latest.ts > e.ts ? latest : e), null);
  if (!navigation) throw new Error("the trace holds no navigation to the page");
  const from = navigation.ts;
  const to = painted.ts;

  const spans = events
    .filter((e) => e.ph === "X" && onThread(e) && e.ts + e.dur > from && e.ts < to)
    .map((e) => ({ name: e.name, start: Math.max(e.ts, from), end: Math.min(e.ts + e.dur, to), cpu: e.tdur ?? 0 }))
    .sort((a, b) => a.start - b.start || b.end - a.end);
  const self = Object.fromEntries(kinds.map((k) => [k, 0]));
  const stack = [];
  let busy = 0;
  let cpu = 0;
  let lookUps = 0;
  for (const span of spans) {
    while (stack.length && stack.at(-1).end <= span.start) stack.pop();
    const parent = stack.at(-1);
    if (parent) self[kindOf(parent.name)] -= span.end - span.start;
    else {
      busy += span.end - span.start;
      cpu += span.cpu;
    }
    self[kindOf(span.name)] += span.end - span.start;
    // The round trips to the browser's font service: a family, a size of a face, a character's fallback.
    if (/onMatchFamilyStyle|GetWebFontRenderStyleForStrike|GetFallbackFontForCharacter/.test(span.name)) lookUps++;
    stack.push(span);
  }
  const ms = (us) => Math.round(us / 1000);
  return {
    total: ms(to - from),
    busy: ms(busy),
    cpu: ms(cpu),
    idle: ms(to - from - busy),
    lookUps,
    kinds: Object.fromEntries(kinds.map((k) => [k, ms(self[k])])),
  };
}

export function describeSplit(split) {
  const parts = Object.entries(split.kinds)
    .filter(([, v]) => v > 0)
    .map(([k, v]) => (k === "font look-ups" ? `${k} ${v} (${split.lookUps} look-ups)` : `${k} ${v}`));
  return (
    `navigation to painted layout ${split.total} ms; page thread busy ${split.busy} ms (CPU ${split.cpu}), idle ${split.idle}\n` +
    `  busy time by kind (ms): ${parts.join(", ")}`
  );
}
