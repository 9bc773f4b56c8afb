// Process entry. The -s mode never initialises the GUI toolkit, so it runs
// without any display.
#include "app/Startup.h"

int main(int argc, char** argv) { return QuenloftMain(argc, argv); }
