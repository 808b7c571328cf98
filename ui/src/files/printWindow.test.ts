import { describe, expect, it } from "vitest";
import { printInWindow } from "./printWindow";

// A window that records what was done to it, in order.
function fakeWindow() {
  const steps: string[] = [];
  const target = {
    onafterprint: null as null | (() => void),
    document: {
      open: () => steps.push("open"),
      write: (html: string) => steps.push(`write ${html}`),
      close: () => steps.push("close document"),
    },
    print: () => {
      steps.push("print");
      target.onafterprint?.();
    },
    close: () => steps.push("close window"),
  };
  return { target: target as unknown as Window, steps };
}

describe("print window", () => {
  it("writes the whole document before printing and closes after printing", () => {
    const { target, steps } = fakeWindow();
    printInWindow(target, "<p>x</p>");
    expect(steps).toEqual(["open", "write <p>x</p>", "close document", "print", "close window"]);
  });

  it.each([null, undefined])("closes the window when there is nothing to print (%s)", (document) => {
    const { target, steps } = fakeWindow();
    printInWindow(target, document);
    expect(steps).toEqual(["close window"]);
  });

  it("ignores a refused window and a window closed meanwhile", () => {
    expect(() => printInWindow(null, "<p>x</p>")).not.toThrow();
    const closed = {
      document: {
        open: () => {
          throw new Error("closed");
        },
      },
    } as unknown as Window;
    expect(() => printInWindow(closed, "<p>x</p>")).not.toThrow();
  });
});
