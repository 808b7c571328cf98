import { describe, expect, it } from "vitest";
import { blockedByModal, matchShortcut, type GuardElement, type KeyPress } from "./shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

describe("matchShortcut", () => {
  it.each([
    // [key, modifiers, expected row]
    ["z", { ctrlKey: true }, "undo"],
    ["z", { metaKey: true }, "undo"], // Meta stands for Ctrl
    ["Z", { ctrlKey: true, shiftKey: true }, null], // Ctrl+Shift+Z is not redo
    ["Z", { ctrlKey: true }, null], // Caps Lock: the letter arrives upper-case
    ["y", { ctrlKey: true }, "redo"],
    ["s", { ctrlKey: true }, "saveFile"],
    ["S", { ctrlKey: true, shiftKey: true }, "saveFileAs"],
    ["s", { ctrlKey: true, shiftKey: true }, "saveFileAs"],
    ["n", { ctrlKey: true, shiftKey: true }, null],
    ["i", { ctrlKey: true, shiftKey: true }, null],
    ["E", { ctrlKey: true, shiftKey: true }, "explainer"],
    ["e", { ctrlKey: true }, null],
    ["+", { ctrlKey: true, shiftKey: true }, "zoomIn"],
    ["=", { ctrlKey: true }, "zoomIn"],
    ["=", { ctrlKey: true, altKey: true }, "zoomIn"], // the earlier row wins
    ["=", { altKey: true }, "autoSum"],
    ["=", {}, null],
    ["d", { ctrlKey: true }, "fillDown"],
    ["D", { ctrlKey: true, shiftKey: true }, null],
    ["r", { ctrlKey: true, shiftKey: true }, null],
    ["b", {}, null],
    ["F1", {}, "help"],
    ["Escape", { shiftKey: true }, "escape"],
  ] as const)("%s with %j -> %s", (key, mods, expected) => {
    expect(matchShortcut(press(key, mods))).toBe(expected);
  });
});

describe("blockedByModal", () => {
  const el = (attrs: Record<string, string>, displayed = true): GuardElement => ({
    getAttribute: (name) => attrs[name] ?? null,
    getClientRects: () => ({ length: displayed ? 1 : 0 }),
  });
  it.each([
    // [key, dialogs, blocked]
    ["s", [el({ "aria-modal": "true" })], true],
    ["Escape", [el({ "aria-modal": "true" })], false],
    ["Tab", [el({ "aria-modal": "true" })], false],
    ["s", [el({ "aria-modal": "true" }, false)], false], // not displayed
    ["s", [el({})], false], // a panel that is not modal
    ["s", [el({ "aria-modal": "false" }), el({ "aria-modal": "true" })], true],
    ["s", [], false],
  ] as const)("%s over %j -> %s", (key, dialogs, blocked) => {
    expect(blockedByModal(key, dialogs)).toBe(blocked);
  });
});
