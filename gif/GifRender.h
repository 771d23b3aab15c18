// Showing GIF frames: the rendered bitmap and mask of a frame, painting it scaled, tiled
// or through its mask, and the import of other pictures as frames (the frame members
// live in GifFrame.h). This header adds the transparent blit they use.
#pragma once

#include <windows.h>

// Copies the source to the destination (stretching) except where the monochrome mask
// in MaskDC has a 1: there the destination stays. The destination's text and background
// colours are what they were afterwards. EOutOfResources when GDI refuses a context or
// a bitmap.
void TransparentStretchBlit(HDC DstDC, int DstX, int DstY, int DstW, int DstH, HDC SrcDC, int SrcX, int SrcY,
                            int SrcW, int SrcH, HDC MaskDC, int MaskX, int MaskY);
