// The function catalogue, read from the core once per run and shared by both editors. It is asked for
// when an edit first opens, not at start-up, where it would only hold up the first cells.
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import type { CatalogEntry } from "./types";

let loaded: CatalogEntry[] | null = null;
let loading: Promise<CatalogEntry[]> | null = null;

export function useFunctionCatalog(wanted: boolean): CatalogEntry[] {
  const [catalog, setCatalog] = useState<CatalogEntry[]>(loaded ?? []);
  useEffect(() => {
    if (loaded || !wanted) return;
    loading ??= act("functionCatalog")
      .then((list) => (loaded = Array.isArray(list) ? (list as CatalogEntry[]) : []))
      .catch(() => {
        loading = null;
        return [];
      });
    let live = true;
    loading.then((list) => live && setCatalog(list));
    return () => {
      live = false;
    };
  }, [wanted]);
  return loaded ?? catalog;
}
