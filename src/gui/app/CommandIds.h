#pragma once
// The program's resource and command numbers. Menus, accelerator keys and commands keep them.

// Menus and the accelerator table.
inline constexpr int IDR_MAINFRAME = 145;
inline constexpr int IDR_PROCESSING_MENU = 142;

// The acquisition menu (145).
inline constexpr int ID_FILE_POST_PROCESSING = 32865;
inline constexpr int ID_FILE_OPEN_DATA_DIRECTORY = 32828;
inline constexpr int ID_FILE_FLIGHT_NUMBER = 32793;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_DISPLAY_HISTORY_TYPE = 200;
inline constexpr int ID_HISTORY_LINEAR = 32803;
inline constexpr int ID_HISTORY_LOG = 32804;
inline constexpr int ID_HISTORY_AUTO_SCALE = 32805;
inline constexpr int ID_HISTORY_RANGE_1 = 32819;
inline constexpr int ID_HISTORY_RANGE_2 = 32820;
inline constexpr int ID_HISTORY_RANGE_3 = 32821;
inline constexpr int ID_DETECTOR_AUTO_SCALE = 32823;
inline constexpr int ID_DETECTOR_MAX_SCALE = 32824;
inline constexpr int ID_ACQUISITION_START_STOP = 32795;
inline constexpr int ID_SET_DETECTOR_GAIN = 32897;
inline constexpr int ID_SAVE_DATA = 32797;
inline constexpr int ID_READ_COMMS_EVENT_FLAG = 32833;
inline constexpr int ID_SETTINGS_GENERAL = 32777;
inline constexpr int ID_SETTINGS_LOG_EVENTS = 32778;
inline constexpr int ID_LOG_READ = 32784;
inline constexpr int ID_LOG_CLEAR = 32787;
inline constexpr int ID_LOG_ADD_COMMENT = 32834;
inline constexpr int ID_EDIT_SETTINGS_FILE = 32825;
inline constexpr int ID_CREATE_SETTINGS_FILE = 32831;
inline constexpr int ID_SYSTEM_TEST = 32832;
inline constexpr int ID_HELP_CONTENTS = 32898;
inline constexpr int ID_HELP_ABOUT = 147;

// The processing menu (142).
inline constexpr int ID_PROC_CLOSE = 32845;
inline constexpr int ID_PROC_OPEN_FLIGHT = 32862;
inline constexpr int ID_OPEN_LOG = 32888;
inline constexpr int ID_PROC_OPEN_DATA_DIRECTORY = 32893;
inline constexpr int ID_PROC_HELP = 32903;
inline constexpr int ID_PROC_ABOUT = 32895;

// Commands that only keys send.
inline constexpr int ID_ESCAPE = 32874;
inline constexpr int ID_FIRST_PARTICLE = 32879;
inline constexpr int ID_LAST_PARTICLE = 32880;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_ACCEL_OPEN_DATA_DIRECTORY = 32891;
inline constexpr int ID_ACCEL_HELP = 32905;
// Buttons of the processing form that keys press.
inline constexpr int IDC_PREVIOUS = 1095;
inline constexpr int IDC_NEXT = 1096;
inline constexpr int IDC_ZOOM = 1117;
inline constexpr int IDC_ALL = 1118;

// The panes the frame lays out: the visible view's child id, and the processing view's own.
inline constexpr int AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr int IDW_PROCESSING_VIEW = 0xE901;
