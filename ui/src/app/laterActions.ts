// Commands whose feature may not be part of the program yet are still called by their own names: the
// control works the day its feature registers the action in the core. Until then the core answers that
// it has no such command (or the feature's stand-in says so), and the call is logged as not available.
import { shellChannel } from "./shell";
import { inOrder } from "../views/grid/inOrder";

export const notAvailableYet = "not available yet";

// Whether a failure means the action does not exist yet.
export function isMissingAction(name: string, message: string): boolean {
  return message === `command ${name} not found` || message === notAvailableYet;
}

// Runs the named core action in the sheet views' order; failures are logged, never thrown.
export async function runNamedAction(name: string, params: Record<string, unknown> = {}): Promise<unknown> {
  const channel = shellChannel();
  if (!channel) return undefined;
  try {
    return await inOrder(() => channel.call(name, params));
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    if (isMissingAction(name, message)) console.warn(`${name}: ${notAvailableYet}`);
    else console.error(`${name} failed:`, error);
    return undefined;
  }
}
