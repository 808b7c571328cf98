import { describe, expect, it } from "vitest";
import { svgEdits } from "./svgPatch";

const drawing = (points: string, label: string, extra = "") =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="280"><g transform="translate(50 30)">` +
  `<line x1="0" y1="176" x2="330" y2="176" stroke="#333"/><polyline points="${points}" fill="none"/>` +
  `<text x="-6" y="179" font-size="9">${label}</text><text x="0" y="190">Jan</text>${extra}</g></svg>`;

describe("svgEdits", () => {
  it("pairs two drawings of the same shape tag by tag", () => {
    const line = (points: string) => ({ index: 3, attributes: [["points", points], ["fill", "none"]], text: "" });
    const label = (text: string) => ({ index: 4, attributes: [["x", "-6"], ["y", "179"], ["font-size", "9"]], text });
    const cases: { name: string; after: string; edits: unknown[] }[] = [
      { name: "nothing changed", after: drawing("0,1 2,3", "20"), edits: [] },
      { name: "the line moved", after: drawing("0,1 2,4", "20"), edits: [line("0,1 2,4")] },
      {
        name: "a label and the line changed; texts and values unescaped",
        after: drawing("0,5 2,3", "&lt;40 &amp; &quot;up&quot; &#39;&gt;"),
        edits: [line("0,5 2,3"), label(`<40 & "up" '>`)],
      },
      { name: "a label emptied", after: drawing("0,1 2,3", ""), edits: [label("")] },
      {
        name: "the size changed",
        after: drawing("0,1 2,3", "20").replace(`width="400"`, `width="280"`),
        edits: [
          {
            index: 0,
            attributes: [["xmlns", "http://www.w3.org/2000/svg"], ["width", "280"], ["height", "280"]],
            text: "",
          },
        ],
      },
    ];
    for (const c of cases) {
      expect(svgEdits(drawing("0,1 2,3", "20"), c.after), c.name).toEqual({ edits: c.edits, elements: 6 });
    }
  });

  it("asks for the whole drawing when the shapes differ", () => {
    const before = drawing("0,1 2,3", "20");
    const cases: [string, string][] = [
      ["one more element", drawing("0,1 2,3", "20", `<circle r="2"/>`)],
      ["another element in its place", drawing("0,1 2,3", "20").replace("<line", "<rect")],
      ["an element that closes instead of holding children", drawing("0,1 2,3", "20").replace(`fill="none"/>`, `fill="none"></polyline>`)],
      ["text after an element's end", drawing("0,1 2,3", "20").replace("</text><text", "</text>x<text")],
      ["an entity the core does not write", drawing("0,1 2,3", "&copy;")],
      ["a carriage return, which parsing turns into a line feed", drawing("0,1 2,3", "a\rb")],
      ["an attribute not written as the core writes it", drawing("0,1 2,4", "20").replace(`fill="none"`, "fill=none")],
      ["no drawing", ""],
      ["not a drawing", "Unsupported"],
    ];
    for (const [name, after] of cases) expect(svgEdits(before, after), name).toBeNull();
    expect(svgEdits("", before)).toBeNull();
  });
});
