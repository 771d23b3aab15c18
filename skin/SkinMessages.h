// The window messages the skin's parts send each other and skinned windows.
#pragma once

#include <windows.h>

// Re-apply the skin (to a skinned form).
constexpr UINT SKM_REFRESH = 0x3401;
// Repaint the skinned frame now.
constexpr UINT SKM_PAINTFRAME = 0x3502;
// Finish attaching (the skin manager posts it, lParam 1000).
constexpr UINT SKM_FINISH = 0x3503;
// To a control: wParam > 0 switches its skin on (and repaints), 0 off.
constexpr UINT SKM_SWITCH = 0x3506;
// From a tab skin to the form: wParam the tab control, lParam the tab whose close
// button was clicked.
constexpr UINT SKM_TABCLOSE = 0x3507;
// A caption button's action the skin does not handle, wParam = the action.
constexpr UINT SKM_BUTTONACTION = 0x3514;
// Asks the window whether a caption button shows (wParam = visibility code, lParam =
// action); a positive answer means yes.
constexpr UINT SKM_BUTTONVISIBLE = 0x3515;
// Posted to an MDI client: redraw the MDI parent completely.
constexpr UINT SKM_REDRAWMDI = 0x3516;
// From a control skin to the form: re-create the scroll-bar skin of control wParam.
constexpr UINT SKM_RECREATESCROLLBARS = 0x3517;
// Open the menu-bar item under the point in lParam (screen), or under the cursor.
constexpr UINT SKM_OPENMENUITEM = 0x3518;
// Whether the window is skinned: answered 1 by every skin.
constexpr UINT SKM_QUERY = 0x3523;
