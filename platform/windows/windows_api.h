#pragma once
// <windows.h> as all of our Windows code sees it: lean, and without the min and
// max macros. Include this, never <windows.h> itself; other SDK headers after it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
