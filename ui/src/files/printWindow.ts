// Printing happens in a window of its own: the core answers the printable document, the page writes it
// into a blank window and asks that window to print, and the window closes once printing is over.
//
// The window is opened inside the click that asked for it, before the core answers, so that no pop-up
// blocker stands between the user's click and the window. The blank window shares this page's security
// policy, which keeps the document's own inline script from running; so the page itself sets the
// after-print handler and starts printing. A window the browser refuses is ignored.

export type PrintAnswer = { document?: string | null } | null | undefined;

export function openPrintWindow(): Window | null {
  try {
    return window.open("", "_blank");
  } catch {
    return null;
  }
}

// Writes the document and prints it; without a document the window is closed again.
export function printInWindow(target: Window | null, document: string | null | undefined): void {
  if (!target) return;
  try {
    if (typeof document !== "string") {
      target.close();
      return;
    }
    target.document.open();
    target.document.write(document);
    target.document.close();
    target.onafterprint = () => target.close();
    target.print();
  } catch {
    // The user closed the window before the document came.
  }
}

// Opens the window now, then prints whatever the core's answer holds.
export async function printThrough(ask: () => Promise<unknown>): Promise<void> {
  const target = openPrintWindow();
  let answer: PrintAnswer;
  try {
    answer = (await ask()) as PrintAnswer;
  } catch {
    answer = undefined;
  }
  printInWindow(target, answer?.document);
}
