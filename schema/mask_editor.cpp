#include "schema/mask_editor.h"

#include "console/screen_writer.h"
#include "console/windows.h"
#include "shell/resources.h"

namespace kalvost {

void ShowColumnHelp(int row, int n) {
  if (n > 0) {
    console.currentAttr = console.markAttr;
    WriteAt(row, 1, PadTo80(Message(n)));
  }
  console.currentAttr = console.plainAttr;
}

}  // namespace kalvost
