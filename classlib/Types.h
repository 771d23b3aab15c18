// Geometry records shared by graphics and controls: the Win32 records under the class
// library's names, and the constructors that drawing code uses.
#pragma once

#include <windows.h>

using TRect = RECT;
using TPoint = POINT;
using TSize = SIZE;

inline TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }
inline TRect Bounds(int Left, int Top, int Width, int Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}
inline TPoint Point(int X, int Y) { return TPoint{X, Y}; }
inline int RectWidth(const TRect& R) { return R.right - R.left; }
inline int RectHeight(const TRect& R) { return R.bottom - R.top; }
inline bool operator==(const TRect& A, const TRect& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}
inline bool operator==(const TPoint& A, const TPoint& B) { return A.x == B.x && A.y == B.y; }
