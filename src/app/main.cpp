// Process entry. The -s mode never initialises the GUI toolkit, so it runs
// without any display; the IDE and -f start the windowed application.
#include "app/Startup.h"
#include "gui/GuiApp.h"

int main(int argc, char** argv) {
    SetGuiEntry(&RunGui);
    return QuenloftMain(argc, argv);
}
