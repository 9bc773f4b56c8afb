// Process entry. The -s mode never loads nor initialises the GUI toolkit, so
// it runs without any display; the IDE and -f load the window module.
#include "app/GuiModule.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    SetGuiEntry(&RunGuiModule);
    return QuenloftMain(argc, argv);
}
