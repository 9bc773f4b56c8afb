// Entry of the window module (quenloft_gui.so), called by the executable
// after loading it; the core's symbols come from the executable.
#include "app/GuiModule.h"
#include "app/Startup.h"
#include "gui/GuiApp.h"

extern "C" __attribute__((visibility("default"))) int QuenloftGuiEntry(int argc, char** argv,
                                                                       const std::wstring& file) {
    return RunGui(argc, argv, file);
}

// The loader looks the entry up by name and calls it as a GuiEntry: this
// fails to compile if the two signatures part.
[[maybe_unused]] static constexpr GuiEntry kEntryHasGuiEntrySignature = &QuenloftGuiEntry;
