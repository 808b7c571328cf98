// The sheet views' calls to the core run one after another: a key that reads the active cell (Home,
// End, Ctrl+arrow) or moves it, or a click on a sheet tab, must see what the keys before it did, however
// fast they come.
import { act } from "../../app/actions";
let chain: Promise<unknown> = Promise.resolve();

export function inOrder<T>(step: () => Promise<T>): Promise<T> {
  const next = chain.then(step, step);
  chain = next.catch(() => {});
  return next;
}

// A core action in that order; failures are only logged (by `act`).
export function send(name: string, params: Record<string, unknown> = {}): Promise<unknown> {
  return inOrder(() => act(name, params)).catch(() => undefined);
}
