// Catches a failure while the workbook window is drawn, writes it to the console and shows a crash
// screen in its place, from which the window can be drawn again or the page reloaded.
import { Component, useEffect, useState, type ErrorInfo, type ReactNode } from "react";

type Props = { name?: string; children: ReactNode };
type State = { error: Error | null };

export default class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error(`[ErrorBoundary:${this.props.name ?? ""}]`, error, "Component stack:", info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        className="flex h-full w-full flex-col items-center justify-center gap-4 p-8"
        style={{ background: "var(--vg-bg, #1a1a2e)", color: "var(--vg-text, #e0e0e0)", fontFamily: "system-ui, sans-serif" }}
      >
        <h1 className="text-[20px] font-semibold text-[#ef4444]">
          {this.props.name ? `${this.props.name} crashed` : "Something went wrong"}
        </h1>
        <pre className="max-h-[200px] max-w-full overflow-auto rounded border border-vg-border p-3 text-[12px]">
          {error.message}
        </pre>
        <div className="flex gap-2">
          <button
            type="button"
            className="rounded bg-vg-accent px-4 py-1.5 text-vg-accent-foreground"
            onClick={() => this.setState({ error: null })}
          >
            Try Again
          </button>
          <button type="button" className="rounded border border-vg-border px-4 py-1.5" onClick={() => window.location.reload()}>
            Reload App
          </button>
        </div>
      </div>
    );
  }
}

// A failure on request, for the browser tests of the crash screen: the window event "vg-test-failure"
// makes the drawings of this probe throw until the current task ends (React draws a failed part once
// more before giving up), so the crash screen shows and "Try Again" draws the window whole.
let failNext = false;
export function FailureProbe() {
  const [, redraw] = useState(0);
  useEffect(() => {
    const fail = () => {
      failNext = true;
      redraw((n) => n + 1);
    };
    window.addEventListener("vg-test-failure", fail);
    return () => window.removeEventListener("vg-test-failure", fail);
  }, []);
  if (failNext) {
    setTimeout(() => (failNext = false), 0);
    throw new Error("Test failure requested");
  }
  return null;
}
