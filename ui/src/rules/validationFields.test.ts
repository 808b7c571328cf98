import { describe, expect, it } from "vitest";
import { afterApply, changeField, initialFields } from "./validationFields";

describe("validation dialog fields", () => {
  it("starts a new type's condition over at between", () => {
    const number = changeField(changeField(initialFields, "type", "number"), "operator", "lessThan");
    expect(number.operator).toBe("lessThan");
    expect(changeField(number, "type", "date").operator).toBe("between");
    expect(changeField(number, "value1", "5").operator).toBe("lessThan");
  });

  it("keeps type, condition, check boxes and style after applying", () => {
    const filled = {
      ...initialFields,
      type: "integer",
      operator: "notBetween",
      value1: "1",
      value2: "2",
      inputTitle: "t",
      errorMessage: "m",
      allowBlank: false,
      errorStyle: "warning",
      testText: "3",
    };
    expect(afterApply(filled)).toEqual({
      ...initialFields,
      type: "integer",
      operator: "notBetween",
      allowBlank: false,
      errorStyle: "warning",
    });
  });
});
