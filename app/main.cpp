// QEL: the main program, with every window library linked in.

#include <QString>
#include <cstdlib>
#include <string>

#include "calibration/room_capture.h"
#include "editors/editor_pages.h"
#include "shell/message_boxes.h"
#include "shell/network_choice.h"
#include "shell/program_entry.h"
#include "shell/ui_text.h"
#include "shell/routed_page.h"

namespace {

void AddWindowLibraries(TFormQELMain& main) {
  RegisterEditorPages(main);
  CheckEveryPageClassHasFactory();
  // With a simulated network, a room file stands in for the sound card too.
  const std::string error = UseSimulatedRoom(std::getenv("QEL_SIMULATED_ROOM"), SimulatedNetworkInUse());
  if (!error.empty())
    ShowPlainMessage(QStringLiteral("QEL"),
                     Str(9490) + QStringLiteral("\n") + QText(error),
                     true);
}

}  // namespace

int main(int argc, char** argv) { return RunQel(argc, argv, AddWindowLibraries); }
