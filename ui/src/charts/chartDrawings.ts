// The active sheet's chart drawings as the core makes them. The "charts" event leaves out the drawing of
// every chart whose version did not move, so the page keeps the one it holds: an unchanged chart keeps
// the same object, and its frame is not drawn again. When an entry arrives without a drawing the page
// does not hold (an event missed while the channel was down), the whole list is asked for again.
import { create } from "zustand";
import type { Channel } from "../app/channel";

export type LegendEntry = { name: string; color: string };

// The record's display options as the options panel shows them.
export type ChartOptions = {
  title: string;
  legendPosition: string;
  colorTheme: string;
  showDataLabels: boolean;
  gridLineStyle: string;
  xAxisTitle: string;
  yAxisTitle: string;
  axisLabelFontSize: number;
  axisLabelColor: string;
  xAxisLabelRotation: number;
  yAxisLabelRotation: number;
};

export type ChartDrawing = {
  id: string;
  title: string;
  x: number;
  y: number;
  width: number;
  drawWidth: number;
  drawHeight: number;
  legendPosition: string;
  legend: LegendEntry[];
  options: ChartOptions;
  version: number;
  svg: string;
};

type Sent = Omit<ChartDrawing, "svg"> & { svg?: string };
export type ChartDrawingsReply = { sheetId: string; charts: Sent[] };

export type ChartDrawings = { sheetId: string; charts: ChartDrawing[] };

export const useChartDrawings = create<ChartDrawings>()(() => ({ sheetId: "", charts: [] }));

// The new list from what the page holds and what arrived; null when a drawing is missing.
export function mergeDrawings(held: ChartDrawing[], reply: ChartDrawingsReply): ChartDrawing[] | null {
  const byId = new Map(held.map((d) => [d.id, d]));
  const out: ChartDrawing[] = [];
  for (const sent of reply.charts) {
    const before = byId.get(sent.id);
    if (sent.svg !== undefined) {
      out.push(sent as ChartDrawing);
    } else if (before && before.version === sent.version) {
      out.push(before);
    } else {
      return null;
    }
  }
  return out;
}

// Keeps useChartDrawings fed from the channel; answers a function that stops it.
export function connectChartDrawings(channel: Channel): () => void {
  let live = true;
  const take = (reply: ChartDrawingsReply) => {
    const merged = mergeDrawings(useChartDrawings.getState().charts, reply);
    if (merged) useChartDrawings.setState({ sheetId: reply.sheetId, charts: merged });
    return merged !== null;
  };
  const reload = () =>
    channel
      .call("chartDrawings")
      .then((reply) => live && take(reply as ChartDrawingsReply))
      .catch(() => {});
  const stops = [
    channel.on("charts", (data) => {
      if (!take(data as ChartDrawingsReply)) reload();
    }),
    channel.onConnect(reload),
  ];
  return () => {
    live = false;
    stops.forEach((stop) => stop());
  };
}
