// A chart's new drawing applied to the one on screen element by element. A cell edit usually changes a
// line's points and perhaps a few axis labels of a drawing of hundreds of elements; setting the whole
// text again would make the browser parse, style and lay out every label anew. The core writes every
// drawing the same way: each "<" opens or closes a tag (texts and attribute values carry "&lt;"), each
// tag ends at its first ">" (likewise escaped inside), and text appears only right after an opening tag.
// So two drawings of the same shape pair up tag by tag, and only the tags whose text differs are touched.

// One tag of a drawing: the text from its "<" to the next one.
type Tag = { text: string; name: string; kind: "open" | "empty" | "close"; after: string };

function tags(svg: string): Tag[] | null {
  if (!svg.startsWith("<")) return null;
  const out: Tag[] = [];
  for (const text of svg.slice(1).split("<")) {
    const end = text.indexOf(">");
    const name = /^\/?([A-Za-z][\w:-]*)/.exec(text)?.[1];
    if (end < 0 || !name) return null;
    const kind = text.startsWith("/") ? "close" : text[end - 1] === "/" ? "empty" : "open";
    out.push({ text, name, kind, after: text.slice(end + 1) });
  }
  return out;
}

// An element to bring up to date: its place among the drawing's elements in document order, its
// attributes in order and its leading text, as parsing the drawing gives them.
export type SvgEdit = { index: number; attributes: [string, string][]; text: string };

const entities: Record<string, string> = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };

// The text the core escaped; null when it holds anything the core does not write (another "&" form, or
// a carriage return, which parsing would turn into a line feed).
function unescape(text: string): string | null {
  if (text.includes("\r")) return null;
  if (!text.includes("&")) return text;
  let ok = true;
  const out = text.replace(/&[^;]*;?/g, (entity) => {
    const plain = entities[entity];
    if (plain === undefined) ok = false;
    return plain ?? "";
  });
  return ok ? out : null;
}

// The attributes and the leading text of one tag as the core writes it: ' name="value"' each, then ">"
// or "/>"; null when the tag is not written that way.
function parseTag(tag: Tag): SvgEdit | null {
  const end = tag.text.length - tag.after.length - (tag.kind === "empty" ? 2 : 1);
  const head = tag.text.slice(tag.name.length, end);
  const attributes: [string, string][] = [];
  const attribute = / ([^\s="]+)="([^"]*)"/y;
  while (attribute.lastIndex < head.length) {
    const m = attribute.exec(head);
    const value = m && unescape(m[2]);
    if (value === null || value === undefined) return null;
    attributes.push([m![1], value]);
  }
  const text = unescape(tag.after);
  return text === null ? null : { index: 0, attributes, text };
}

// The elements of `after` that differ from `before` and how many elements both have, or null when the
// two are not of the same shape (other tags, or text outside an element's start) and the drawing has to
// be set anew.
export function svgEdits(before: string, after: string): { edits: SvgEdit[]; elements: number } | null {
  const a = tags(before);
  const b = tags(after);
  if (!a || !b || a.length !== b.length) return null;
  const edits: SvgEdit[] = [];
  let elements = 0;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.kind !== y.kind || x.name !== y.name) return null;
    if (x.kind !== "open" && (x.after !== "" || y.after !== "")) return null;
    if (x.kind === "close") continue;
    if (x.text !== y.text) {
      const edit = parseTag(y);
      if (!edit) return null;
      edits.push({ ...edit, index: elements });
    }
    elements++;
  }
  return { edits, elements };
}

// Brings `element` to `edit`. False when its attributes are not the same names in the same order; the
// caller then sets the whole drawing, so the page always holds exactly what parsing the drawing gives.
function update(element: Element, edit: SvgEdit): boolean {
  const now = element.attributes;
  const next = edit.attributes;
  if (now.length !== next.length) return false;
  for (let i = 0; i < next.length; i++) {
    if (now[i].name !== next[i][0]) return false;
  }
  for (let i = 0; i < next.length; i++) {
    if (now[i].value !== next[i][1]) now[i].value = next[i][1];
  }
  const first = element.firstChild;
  if (first?.nodeType === Node.TEXT_NODE) {
    if (edit.text === "") first.remove();
    else if (first.nodeValue !== edit.text) first.nodeValue = edit.text;
  } else if (edit.text !== "") {
    element.insertBefore(document.createTextNode(edit.text), first);
  }
  return true;
}

// Shows `after` in `container`, which shows `before`: element by element when the two drawings have the
// same shape, otherwise by setting the whole text.
export function showSvg(container: HTMLElement, before: string, after: string): void {
  const diff = before === "" ? null : svgEdits(before, after);
  const elements = container.getElementsByTagName("*");
  if (!diff || elements.length !== diff.elements || !diff.edits.every((e) => update(elements[e.index], e))) {
    container.innerHTML = after;
  }
}
