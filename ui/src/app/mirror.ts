// The page's mirror of core state: a zustand store fed only by the core's events. Each feed names the
// event that carries a slice and the query that reads the slice afresh, which runs on every
// (re)connection so nothing published while the channel was down is missed. Components read the
// mirror; they never write it.
import { create } from "zustand";
import type { AppSnapshot } from "./appState";
import type { Channel } from "./channel";
import type { WorkbookView } from "../views/grid/types";
import type { SlicerView } from "../analysis/slicerView";

// A file dialog or message box the core waits on (answered with `answerDialog`).
export type DialogRequest = {
  id: number;
  kind: "open" | "save" | "message";
  title: string;
  defaultName?: string;
  filters?: { name: string; extensions: string[] }[];
  text?: string;
  level?: string;
};

// The search of the find panel: its texts, options, the number of matches and the current one.
export type FindState = {
  findText: string;
  replaceText: string;
  count: number;
  findIndex: number;
  current: { row: number; col: number; sheetId: string } | null;
  findCaseSensitive: boolean;
  findUseRegex: boolean;
  findInFormulas: boolean;
  findAcrossSheets: boolean;
};

export type Mirror = {
  connected: boolean;
  app: AppSnapshot | null;
  dialog: DialogRequest | null;
  workbook: WorkbookView | null;
  find: FindState | null;
  trust: TrustState | null;
  slicers: SlicerView | null;
};

// The external-content gate: whether the workbook may reach outside, and what it tried while it may not.
export type TrustState = {
  trusted: boolean;
  blocked: string[];
  blockedCount: number;
  descriptions: Record<string, string>;
};

export const useMirror = create<Mirror>()(() => ({
  connected: false,
  app: null,
  dialog: null,
  workbook: null,
  find: null,
  trust: null,
  slicers: null,
}));

type Slice = Exclude<keyof Mirror, "connected">;
export type MirrorFeed = { event: string; slice: Slice; query: string };

export const mirrorFeeds: MirrorFeed[] = [
  { event: "app", slice: "app", query: "getAppState" },
  { event: "dialog", slice: "dialog", query: "getDialogRequest" },
  { event: "workbook", slice: "workbook", query: "getWorkbookView" },
  { event: "find", slice: "find", query: "getFindState" },
  { event: "trustState", slice: "trust", query: "getTrustState" },
  { event: "slicers", slice: "slicers", query: "getSlicerView" },
];

// Starts feeding the mirror from the channel; answers a function that stops it.
export function connectMirror(channel: Channel, feeds: MirrorFeed[] = mirrorFeeds): () => void {
  const stops = feeds.map((feed) =>
    channel.on(feed.event, (data) => useMirror.setState({ [feed.slice]: data } as Partial<Mirror>)),
  );
  let live = true;
  stops.push(
    channel.onConnect(() => {
      useMirror.setState({ connected: true });
      for (const feed of feeds) {
        channel
          .call(feed.query)
          .then((data) => live && useMirror.setState({ [feed.slice]: data } as Partial<Mirror>))
          .catch(() => {});
      }
    }),
  );
  stops.push(channel.onDisconnect(() => useMirror.setState({ connected: false })));
  return () => {
    live = false;
    stops.forEach((stop) => stop());
  };
}
