#pragma once
// The one include of Microsoft's WebView2 SDK (WebView2.h of the NuGet
// package that tools/restore-webview2-sdk restores; never in the tree). The
// header is MIDL output written for MSVC. mingw-w64 reads it as it is, given
// two things the build provides: its include "EventToken.h" resolves to a
// one-line forward to mingw's own eventtoken.h (the file system here is case
// sensitive), and the folder is a system include, so its MSVC pragmas warn
// nobody. The IIDs come with the header (selectany definitions).
#include "shell/windows/win32.h"
// win32.h first: the SDK header needs the COM base types.
#include <WebView2.h>
