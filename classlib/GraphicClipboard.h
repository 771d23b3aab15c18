// Pictures on the clipboard: a graphic goes there in its clipboard format with its
// palette, and comes back in the first registered format the clipboard holds.
#pragma once

class TGraphic;
class TPicture;

// Puts the graphic on the clipboard (replacing what is there).
void CopyGraphicToClipboard(TGraphic* Graphic);
// Whether the clipboard holds a format that a registered graphic class reads.
bool ClipboardHasPicture();
// Loads picture from the clipboard; EInvalidGraphic "No picture on the clipboard"
// when none of the registered formats is there.
void PasteGraphicFromClipboard(TPicture* Picture);
