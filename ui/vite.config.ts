import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// React's client module makes five Error objects as it loads: markers it throws and catches inside its
// own rendering (a suspended component, a suspended commit, a hydration mismatch) and tells apart by
// identity. When Chromium runs with DevTools attached (the browser tests, the start-up benchmark), every
// Error made is given a stack with line and column numbers, and finding those means parsing again every
// function on the stack; with React's whole module body and the bundle's top level on it, that cost
// 45-80 ms of the start. Made as plain objects with Error's prototype and the same message, the markers
// keep all that React does with them and carry no stack. The build fails if React no longer makes them
// this way, rather than quietly keeping the cost.
function reactMarkersWithoutStacks(): Plugin {
  const markers = /\b(HydrationMismatchException|SuspenseException|SuspenseyCommitException|SuspenseActionException|SelectiveHydrationException) = Error\((formatProdErrorMessage\(\d+\))\)/g;
  return {
    name: "react-markers-without-stacks",
    transform(code, id) {
      if (!/react-dom-client\.production\.js$/.test(id)) return null;
      let found = 0;
      const out = code.replace(markers, (_all, name: string, message: string) => {
        found++;
        return `${name} = Object.create(Error.prototype, { message: { value: ${message}, writable: true, configurable: true } })`;
      });
      if (found !== 5) throw new Error(`react-dom-client: expected 5 marker errors made at load, found ${found}`);
      return { code: out, map: null };
    },
  };
}

export default defineConfig({
  // Relative references, so the page shell works from wherever the program serves it.
  base: "./",
  plugins: [react(), tailwindcss(), reactMarkersWithoutStacks()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        // The component framework is a module of its own, preloaded beside the main bundle.
        manualChunks(id: string) {
          if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return "react-vendor";
          return undefined;
        },
      },
    },
  },
});
