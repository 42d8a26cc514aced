#pragma once
// Pictures of forms and controls: the whole control tree painted at its size through the cairo
// canvas, as a bitmap or a PNG file.
#include <string>

#include "vcl/Controls.h"

// Paints `control` and its children onto a new image of the control's size, times `scale` (the
// screen's pixels per design pixel, as the window backend draws).
TBitmap SnapshotToBitmap(TControl& control, double scale = 1.0);
// Writes the picture of `control` as a PNG file; false (with `error` set) when it cannot be written.
bool SnapshotToPng(TControl& control, const std::string& path, std::string* error = nullptr,
                   double scale = 1.0);

// Writes a bitmap as a PNG file.
bool SaveBitmapToPng(const TBitmap& bitmap, const std::string& path, std::string* error = nullptr);
// Reads a PNG file; an empty bitmap when it cannot be read.
TBitmap LoadBitmapFromPng(const std::string& path);
