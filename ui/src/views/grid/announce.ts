// The announcement queue screen readers hear through the grid's live region: records kept for the whole
// run, drained by whoever shows them.
export type Announcement = { id: string; text: string; priority: string; timestamp: number };

let queue: Announcement[] = [];
let counter = 0;

export function announce(text: string, priority = "polite"): Announcement {
  const now = Date.now();
  const record = { id: `ann_${now}_${++counter}`, text, priority, timestamp: now };
  queue.push(record);
  return record;
}

export function drainAnnouncements(): Announcement[] {
  const out = queue;
  queue = [];
  return out;
}
