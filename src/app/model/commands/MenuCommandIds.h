#pragma once
// Command ids of the File, Edit, View and Help menus that several windows
// answer: the menus, the context menus, the documents and the views use
// these names (the Image menu's and the tools' ids are in ImageCommandIds.h).

// The document framework's own commands.
enum FrameworkCommandId : int {
    ID_FILE_OPEN = 0xE101,
    ID_FILE_CLOSE = 0xE102,
    ID_FILE_SAVE = 0xE103,
    ID_FILE_SAVE_AS = 0xE104,
    ID_FILE_PRINT = 0xE107,
    ID_FILE_PRINT_DIRECT = 0xE108,
    ID_FILE_PRINT_PREVIEW = 0xE109,
    ID_EDIT_COPY = 0xE122,
    ID_EDIT_UNDO = 0xE12B,
    ID_EDIT_REDO = 0xE12C,
    ID_APP_ABOUT = 0xE140,
};

// The program's own menu commands.
enum MenuCommandId : int {
    kCmdToggleThumbnailInfo = 32840,
    kCmdZoom200 = 32841,
    kCmdZoom25 = 32842,
    kCmdSpecifyZoom = 32844,
    kCmdFitToView = 32849,
    kCmdZoom100 = 32852,
    kCmdZoom50 = 32853,
    kCmdSaveSelectedAs = 32861,
    kCmdCopySettings = 32865,
    kCmdPasteSettings = 32866,
    kCmdSaveBalanceFile = 32867,
    kCmdOpenSelected = 32868,
    kCmdDelete = 32870,
    kCmdOpenWith = 32904,
    kCmdRename = 33106,
    kCmdSendTo = 33108,
    kCmdPreferences = 33109,
    kCmdQualityBetter = 33128,
    kCmdQualityFaster = 33129,
    kCmdPrintPreferences = 33130,
    kCmdZoomIn = 33179,
    kCmdZoomOut = 33180,
    kCmdPasteSpecial = 33196,
};
