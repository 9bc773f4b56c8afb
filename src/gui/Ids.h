// Window identifiers of the main frame (the worker's requests share the space).
#pragma once

enum {
    ID_HISTORY_BOX = 6999,
    ID_INPUT_BOX = 7000,
    ID_OUTPUT_BOX = 7001,
    ID_KEY_BUTTON = 7002,
    ID_CAPTURE_BUTTON = 7003,
    ID_REQUEST_TEXT_BOX = 7004,
    ID_REQUEST_EXECUTE = 7005,
    ID_REQUEST_SHOW_CONSOLE = 7006,
};
