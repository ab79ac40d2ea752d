// Mask lines: a mask file of any bytes read as the current and as the
// target mask, shown, and a record shown in its layout.
#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_target.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "schema/record_display.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("mask_lines") {
  fuzz::Input in{data, size};
  char recordText[kRecordTextLength];
  std::memset(recordText, 0, sizeof recordText);
  for (char& c : recordText) {
    if (in.size == 0 || in.data[0] == '\n') break;
    c = static_cast<char>(in.Byte());
  }
  in.Byte();
  const std::string path = fuzz::ScratchFile("F.MSK", in.Rest());
  fuzz::Fresh();
  shell.maskName = path;
  shell.targetMaskName = path;
  fuzz::Guarded([&] {
    ReadCurrentMask();
    ShowCurrentMask();
    ShowRecordFields(recordText);
    for (int i = 1; i <= schema.currentMask.fieldCount; ++i) {
      const MaskField& field = schema.currentMask.fields[static_cast<std::size_t>(i)];
      (void)FieldText(field, recordText);
      HighlightFieldLabel(i);
    }
    (void)HasIndexedField();
    ReadTargetMask();
    ShowTargetMask();
  });
}
