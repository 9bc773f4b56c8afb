/*
 * Sets up the locale, wxWidgets and the program's tables once, then runs the registered tests.
 */
#include <clocale>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "app/Startup.h"
#include "support/Trace.h"

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    InitialiseTables();
    traceThreshold = -1;
    return RUN_ALL_TESTS();
}
