/*
 * Draws the fixed rows, setting the shared console.currentAttr before each write.
 */
#include "console/fixed_rows.h"

#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "platform/strings.h"
#include "run/resources.h"

namespace kalvost {

void ShowHeaderBar(std::string_view text) {
  console.currentAttr = console.headerAttr;
  WriteLineAt(2, 1, text);
  console.currentAttr = console.normalAttr;
}

void ShowHelpRow(int n) {
  if (n > 0) {
    // This colour stays current after the write, unlike in ShowHeaderBar.
    console.currentAttr = console.titleAttr;
    WriteAt(22, 1, PadTo80(Message(n)));
  } else {
    ClearHelpRow();
  }
}

void ClearHelpRow() {
  console.currentAttr = console.normalAttr;
  WriteAt(22, 1, Spaces(80));
}

void ToggleMarker(int row) {
  console.currentAttr = console.markAttr;
  // The flag tells what this call draws: starting from false, the first call writes a blank, the
  // second the marker.
  WriteAt(row, 1, console.markerOn ? ">" : " ");
  console.markerOn = !console.markerOn;
  console.currentAttr = console.plainAttr;
}

}  // namespace kalvost
