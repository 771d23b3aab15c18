// The graphics units in one include: colours, drawing tools, canvas, graphics,
// bitmaps, JPEG, icons and image lists.
#pragma once

#include "Bitmap.h"
#include "Canvas.h"
#include "Colors.h"
#include "Graphic.h"
#include "GraphicClipboard.h"
#include "GraphicsObjects.h"
#include "Icon.h"
#include "ImageList.h"
#include "Jpeg.h"
#include "Types.h"
