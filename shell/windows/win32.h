#pragma once
// The Windows headers of the window host, included the same way everywhere.
#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <objbase.h>
