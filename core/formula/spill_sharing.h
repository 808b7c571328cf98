// Spilled cells share one block of their spill's values (see Cell). With sharing off, every cell a spill
// writes keeps a side record of its own instead: the plain form, which tests run beside the shared one to
// show that both read and change alike. Process-wide; on unless a test turns it off.
#pragma once

namespace vg {

void setSpillValuesShared(bool shared);
bool spillValuesShared();

}  // namespace vg
