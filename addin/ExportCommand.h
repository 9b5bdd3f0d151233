// The export command: path, options, meshing at the chosen quality, Y up, and the 3DS writer.
#pragma once

#include <windows.h>

#include "atlmfc/cstring.h"
#include "hostapi.h"

// An empty path asks for one in a Save dialog. TRUE only when the file was written.
BOOL ExportActiveDocument(IHostApp* host, CString path);

// Shows the options dialog; FALSE when the user cancels it (the outputs stay as they were).
// notShown, when given, tells a dialog that could not be shown at all from a cancel.
BOOL GetExportOptions(int* resolution, int* yUp, bool* notShown = nullptr);
