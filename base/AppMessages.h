// The program's private window messages: numbers that windows of one subsystem post or send
// to the main window or broadcast to the registered windows of others. One list for the whole
// program, so that no two subsystems give one number two meanings by accident.
// (WM_HTTP_RESPONSE 11012 and WM_IMAGE_LOADED 11010 live with their clients in net/.)
#pragma once

#include <string>

#include "platform/win/Types.h"

inline constexpr win::UINT WM_LANGUAGE_CHANGED = 1035;
inline constexpr win::UINT WM_THEME_CHANGED = 1038;
inline constexpr win::UINT WM_QUERY_TAKES_KEYS = 1039;
inline constexpr win::UINT WM_RISE_FALL_COLOR_CHANGED = 1040;
inline constexpr win::UINT WM_SETTING_SKIN_CLICKED = 1525;
inline constexpr win::UINT WM_SETTING_COLOR_CLICKED = 1526;
inline constexpr win::UINT WM_HOLDINGS_UPDATED = 3026;
inline constexpr win::UINT WM_SELECT_SYMBOL = 3027;
inline constexpr win::UINT WM_FAVORITES_CHANGED = 3030;
inline constexpr win::UINT WM_DRAWTOOL_COMMAND = 3031;
inline constexpr win::UINT WM_DRAWTOOL_NOTIFY = 3032;
inline constexpr win::UINT WM_LOAD_PRODUCT_DATA = 3033;
inline constexpr win::UINT WM_ENTRUSTS_CHANGED = 3034;
inline constexpr win::UINT WM_POSITIONS_CHANGED = 3035;
inline constexpr win::UINT WM_REFRESH_BACKGROUND = 3036;
inline constexpr win::UINT WM_REFRESH_ACCOUNT = 3037;
inline constexpr win::UINT WM_REFRESH_ACCOUNT_AFTER_TRADE = 3038;
inline constexpr win::UINT WM_SHOW_LOGIN_DIALOG = 3096;
inline constexpr win::UINT WM_LOGIN_CHANGED = 3100;
inline constexpr win::UINT WM_SHOW_UPDATE_DIALOG = 3101;
inline constexpr win::UINT WM_SHOW_TRIAL_TRADE = 3108;
inline constexpr win::UINT WM_SEARCH_CHECK_FOCUS = 3110;
inline constexpr win::UINT WM_LOGGED_OUT = 3112;
inline constexpr win::UINT WM_SHOW_MAIN_WINDOW = 3113;
inline constexpr win::UINT WM_NOTICE_BADGE = 3114;
inline constexpr win::UINT WM_COPY_FILTER_CHANGED = 3118;
inline constexpr win::UINT WM_CLOSE_POSITION = 3120;
inline constexpr win::UINT WM_OPEN_WEB_DIALOG = 3125;
inline constexpr win::UINT WM_OPEN_ACTIVITY_PAGE = 3126;
inline constexpr win::UINT WM_REQUEST_LOGIN = 3127;
inline constexpr win::UINT WM_OPEN_CUSTOMER_SERVICE = 3129;
inline constexpr win::UINT WM_MAIN_TAB_SWITCHED = 3130;
inline constexpr win::UINT WM_OPEN_PRICE_ALERT = 3132;
inline constexpr win::UINT WM_FOLLOW_NOTIFY = 3133;
inline constexpr win::UINT WM_ALERTS_CHANGED = 3134;
inline constexpr win::UINT WM_DELETE_ALERTS = 3135;
inline constexpr win::UINT WM_SELECT_BILL_PAGE = 3137;
inline constexpr win::UINT WM_OPEN_ORDER_DIALOG = 3138;
inline constexpr win::UINT WM_CHART_CONTEXT_NOTIFY = 3140;
inline constexpr win::UINT WM_TASK_LOAD_TAB = 3141;
inline constexpr win::UINT WM_OPEN_LINK = 3142;
inline constexpr win::UINT WM_USE_TRIAL_VOUCHER = 3144;
inline constexpr win::UINT WM_OPEN_CHECKIN_RULES = 3146;
inline constexpr win::UINT WM_SHOW_RESIGNIN_ANSWER = 3147;
inline constexpr win::UINT WM_SHOW_RESIGNIN_TRANS = 3148;
inline constexpr win::UINT WM_REFRESH_TASK_BADGE = 3150;
inline constexpr win::UINT WM_SIGNIN_CHECK_IN = 3151;
inline constexpr win::UINT WM_BILL_NEW_MARK = 3152;
inline constexpr win::UINT WM_OPEN_ORDER_FOR_CODE = 3153;
inline constexpr win::UINT WM_KCHART_REDRAW = 3156;
inline constexpr win::UINT WM_SHOW_QUICK_POP_HISTORY = 3155;
inline constexpr win::UINT WM_RESUBSCRIBE_QUOTES = 3157;
inline constexpr win::UINT WM_QUICK_SYMBOL_SELECTED = 3158;
inline constexpr win::UINT WM_QUICK_SHOW_DEMO_INTRO = 3159;
inline constexpr win::UINT WM_QUICK_SHOW_ACCOUNT_GUIDE = 3160;
inline constexpr win::UINT WM_REFRESH_OPTION_NOTICES = 3161;
inline constexpr win::UINT WM_REFRESH_OPTION_HOLDINGS = 3163;
inline constexpr win::UINT WM_QUICK_HISTORY_VIEWED = 3164;
inline constexpr win::UINT WM_POSITION_HISTORY_REFRESH = 3166;
inline constexpr win::UINT WM_QUICK_REFRESH_DEMO_ACCOUNT = 3167;
inline constexpr win::UINT WM_OPEN_PRODUCT_INFO = 3168;
inline constexpr win::UINT WM_OPEN_HELP_PAGE = 3169;
inline constexpr win::UINT WM_BANNER_DATA_READY = 3170;
inline constexpr win::UINT WM_OPEN_DEPOSIT = 3171;
inline constexpr win::UINT WM_BANNER_IMAGES_READY = 3172;
inline constexpr win::UINT WM_OPEN_PAY_DIALOG = 3173;
inline constexpr win::UINT WM_QUICK_POSITION_SELECTED = 3174;  // wParam, lParam: low and high half of the id
inline constexpr win::UINT WM_NOVICE_GIFT_CHANGED = 3177;
inline constexpr win::UINT WM_LIST_HEADER_CHANGED = 3178;
inline constexpr win::UINT WM_SHOW_GIFT_STATUS = 3181;
inline constexpr win::UINT WM_POSITION_HISTORY_HEADER_CHANGED = 3182;
inline constexpr win::UINT WM_ENTRUST_HISTORY_HEADER_CHANGED = 3183;
inline constexpr win::UINT WM_QUICK_HISTORY_HEADER_SAVED = 3184;
inline constexpr win::UINT WM_QUICK_POSITION_HEADER_SAVED = 3185;
inline constexpr win::UINT WM_SHOW_ACCOUNT_GUIDE = 3186;
inline constexpr win::UINT WM_ARM_DELAYED_CHECK = 3187;
inline constexpr win::UINT WM_ALARM_HEADER_CHANGED = 3190;
inline constexpr win::UINT WM_USER_INFO_CHANGED = 3191;
inline constexpr win::UINT WM_CHECK_RECHARGE_POPUP = 3192;
inline constexpr win::UINT WM_OPEN_SETTINGS = 3193;
inline constexpr win::UINT WM_SYNC_PERIOD_COMBO = 3196;
inline constexpr win::UINT WM_SHOW_TRADE_LOSS = 3199;
inline constexpr win::UINT WM_QUICK_TOPUP_DEMO = 3201;
inline constexpr win::UINT WM_COPY_POSITION_CLOSED = 3203;
inline constexpr win::UINT WM_REFRESH_UNREAD_MAIL = 3204;
inline constexpr win::UINT WM_OPEN_WALLET = 3205;
inline constexpr win::UINT WM_SET_LANGUAGE = 3207;
inline constexpr win::UINT WM_SHOW_ORDER_NOTICE = 3208;
inline constexpr win::UINT WM_ORDER_CONFIRM_CHANGED = 3209;
inline constexpr win::UINT WM_WEBAUTH_SHOW_PAGE = 3210;
inline constexpr win::UINT WM_DAILY_GIFT_RECEIVED = 3211;
inline constexpr win::UINT WM_TRAY_RESTORE = 3212;
inline constexpr win::UINT WM_CHART_ACTIVATE = 4025;
inline constexpr win::UINT WM_SYMBOL_LIST_CHANGED = 4070;  // one number, two names: the symbol list asks the positions pane to show a symbol
inline constexpr win::UINT WM_SHOW_SYMBOL_POSITIONS = 4070;  // one number, two names: the symbol list asks the positions pane to show a symbol
inline constexpr win::UINT WM_SHOW_SYMBOL_CHART = 4071;
inline constexpr win::UINT WM_OPEN_INDICATOR_SETTINGS = 4073;
inline constexpr win::UINT WM_OPEN_PROFILE_DOCUMENT = 4074;
inline constexpr win::UINT WM_APP_QUIT = 4075;
inline constexpr win::UINT WM_REPOSITION_POPUPS = 4076;
inline constexpr win::UINT WM_CHART_LAYOUT_CHANGED = 4078;
inline constexpr win::UINT WM_PUSH_NOTIFICATION = 4081;
inline constexpr win::UINT WM_GUIDE_MOVE = 4082;
// The quick-trade window's broadcasts (wParam instrument id; account index 0 real, 1 demo).
inline constexpr win::UINT WM_QUICK_SHOW_SYMBOL_POSITIONS = 4124;
inline constexpr win::UINT WM_QUICK_ACCOUNT_CHANGED = 4125;
inline constexpr win::UINT WM_VOUCHER_POSITIONS_CLOSED = 4079;  // close-all took voucher-funded positions

// The parameter block of WM_OPEN_LINK, allocated by the sender and deleted by the main window
// (also when it does nothing with it): a web address, a "webView" text or an in-app command with
// its query; from a dialog, lParam carries the dialog itself.
struct AppCommandParam {
  std::string link;
  std::string title;
  int id = 0;
  std::string description;
  std::string name;
};

// The exchange groups of the catalogue were reloaded (broadcast): symbol panes rebuild their tabs.
inline constexpr win::UINT WM_EXCHANGE_GROUPS_RELOADED = 3109;
// A character typed while the main window had the keyboard (wParam): the search box takes it.
inline constexpr win::UINT WM_SEARCH_TYPED_CHAR = 3197;

// The program's periodic timers (the 250 ms pump, the status clock, the polls, the keep-alive)
// fire on multiples of the pump's period, so that those due together wake the user-interface
// thread once (win::SetCoalescableTimer): each may come up to this much late, and keeps its period.
inline constexpr win::UINT kTimerBeatMs = 250;
